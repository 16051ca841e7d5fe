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
// into `resultImage`; undo returns whole earlier images. Points are image view coordinates
// (origin bottom-left, y up, zoomed points).
class AnnotationEditor {
 public:
  enum class Mouse { press, drag, release };

  // A new result: history and counter numbering start again; tool, colour and width carry over.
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

  // A left-button event. Returns the part of displayImage() that changed (stored pixels, top-left
  // origin), nothing when the event changed nothing.
  std::optional<QRect> handleMouse(Mouse kind, QPointF p);
  // What the image view shows: the shape being dragged over the image, or the result.
  const QImage& displayImage() const { return preview_.isNull() ? resultImage_ : preview_; }

  // The text dialog's answer for a press at view point `p`; nullopt text means cancelled. The text
  // tool places one label per activation, so the tool is off afterwards either way.
  bool placeText(QPointF p, const std::optional<QString>& text);

  // A mosaic drag at view point `p`; returns the changed part of the image.
  std::optional<QRect> applyMosaic(QPointF p);
  // Crop to `rect` in image pixels, origin top-left; false (nothing changes) when it misses the image.
  bool crop(const QRectF& rect);

  void pushUndo();
  bool undoEdit();
  bool redoEdit();

  const QImage& resultImage() const { return resultImage_; }
  AnnotationTool tool() const { return tool_; }
  int counterAnnotation() const { return counterAnnotation_; }
  size_t undoDepth() const { return undoStack_.size(); }
  size_t redoDepth() const { return redoStack_.size(); }
  // Pixel bytes the history holds (older steps keep only the region that changed).
  qint64 historyBytes() const { return undoStack_.bytesHeld() + redoStack_.bytesHeld(); }
  QColor color() const { return color_; }
  void setColor(const QColor& color) { color_ = color; }
  bool selectPresetColor(int tag);
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width) { lineWidth_ = width; }
  double zoom() const { return zoom_; }

 private:
  bool insideView(QPointF p) const;
  // Makes resultImage_ drawable in place (one copy when its pixels are shared with the history).
  void prepareInPlace();
  QRect wholeImage() const { return resultImage_.rect(); }

  QImage resultImage_;
  ImageHistory undoStack_;
  ImageHistory redoStack_;
  QImage preview_;
  int counterAnnotation_ = 0;
  QColor color_ = defaultAnnotationColor();
  double lineWidth_ = 3.0;
  AnnotationTool tool_ = AnnotationTool::none;
  QPointF annotationStart_;
  QPointF lastBrushPoint_;
  QImage annotationBaseImage_;
  // The image before the current pencil stroke; null while no stroke is in progress.
  QImage strokeSnapshot_;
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
