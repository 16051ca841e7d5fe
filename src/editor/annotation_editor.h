#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

#include "editor/annotation_render.h"
#include "editor/image_history.h"

namespace rollagram::editor {

// The edited result and its history, without any window: annotation tools, mosaic and crop burn
// into `resultImage`, in place and only where they paint, so a tall result is never copied per
// edit; undo returns earlier images exactly. Points are image view coordinates (origin
// bottom-left, y up, zoomed points).
class AnnotationEditor {
 public:
  enum class Mouse { press, drag, release };

  // A new result: history, counter numbering and the tool start again (no tool, no mosaic);
  // colour and width carry over.
  void openResult(const QImage& image);
  // The image view's bounds (the displayed image's size in points) and the zoom it is shown at.
  void setView(QSizeF viewSize, double zoom);

  // A toolbar button with tag 400 + tool: the tool, or none when it was already active or unknown.
  AnnotationTool selectToolByTag(int tag);
  // Turns the tool off without a button (crop starting).
  void clearTool() { tool_ = AnnotationTool::none; }
  // Mosaic mode and the annotation tools exclude each other; crop ends both.
  bool toggleMosaic();
  bool mosaicMode() const { return mosaicMode_; }
  void endToolsForCrop() {
    tool_ = AnnotationTool::none;
    mosaicMode_ = false;
  }

  // A left-button event. Returns the part of what is shown (the result with the preview over it)
  // that changed, in stored pixels (top-left origin); nothing when the event changed nothing.
  std::optional<QRect> handleMouse(Mouse kind, QPointF p);
  // The shape being dragged: its part of the result with the shape drawn in, shown over the
  // result; null pixels when no shape is being dragged.
  const ImagePiece& preview() const { return preview_; }

  // The text dialog's answer for a press at view point `p`; nullopt text means cancelled. The text
  // tool places one label per activation, so the tool is off afterwards either way.
  bool placeText(QPointF p, const std::optional<QString>& text);

  // A mosaic drag at view point `p`; returns the changed part of the image.
  std::optional<QRect> applyMosaic(QPointF p);
  // Crop to `rect` in image pixels, origin top-left; false (nothing changes) when it misses the image.
  bool crop(const QRectF& rect);

  bool undoEdit();
  bool redoEdit();

  const QImage& resultImage() const { return resultImage_; }
  AnnotationTool tool() const { return tool_; }
  int counterAnnotation() const { return counterAnnotation_; }
  size_t undoDepth() const { return history_.undoDepth(); }
  size_t redoDepth() const { return history_.redoDepth(); }
  // Pixel bytes the history holds (steps keep only the places that changed).
  qint64 historyBytes() const { return history_.bytesHeld(); }
  QColor color() const { return color_; }
  void setColor(const QColor& color) { color_ = color; }
  bool selectPresetColor(int tag);
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width) { lineWidth_ = width; }
  double zoom() const { return zoom_; }

 private:
  bool insideView(QPointF p) const;
  // Paints a shape from `from` to `to` into the result, announced to the history; returns where.
  QRect paintIntoResult(AnnotationTool tool, QPointF from, QPointF to);
  // Ends a shape or stroke in progress; returns the preview's place when one was shown.
  QRect endGesture();

  // Always ARGB32 premultiplied, so every edit can paint into it in place.
  QImage resultImage_;
  ImageHistory history_;
  ImagePiece preview_;
  int counterAnnotation_ = 0;
  QColor color_ = defaultAnnotationColor();
  double lineWidth_ = 3.0;
  AnnotationTool tool_ = AnnotationTool::none;
  QPointF annotationStart_;
  QPointF lastBrushPoint_;
  // A shape is being dragged out / a pencil stroke is being drawn.
  bool shapeActive_ = false;
  bool strokeActive_ = false;
  bool mosaicMode_ = false;
  QSizeF viewSize_;
  double zoom_ = 1.0;
};

// Titles of the line-width menu: "Thin (2px)", "Medium (3px)", "Bold (5px)", "Extra Bold (8px)".
struct LineWidthChoice {
  QString title;
  int width;
};
std::vector<LineWidthChoice> lineWidthChoices();
// The width label's text, e.g. "3px".
QString lineWidthLabel(double width);

}  // namespace rollagram::editor
