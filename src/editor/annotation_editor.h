#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

#include "editor/annotation_render.h"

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
  // Turns the tool off without a button (crop or mosaic starting).
  void clearTool() { tool_ = AnnotationTool::none; }

  // A left-button event. Returns the image the view shows afterwards when that changed (a
  // preview or the new result), nothing when the event changed nothing.
  std::optional<QImage> handleMouse(Mouse kind, QPointF p);

  // The text dialog's answer for a press at view point `p`; nullopt text means cancelled. The text
  // tool places one label per activation, so the tool is off afterwards either way.
  bool placeText(QPointF p, const std::optional<QString>& text);

  // A mosaic drag at view point `p`; returns whether the image changed.
  bool applyMosaic(QPointF p);
  // Crop to `rect` in image pixels, origin top-left; false (nothing changes) when it misses the image.
  bool crop(const QRectF& rect);

  void pushUndo();
  bool undoEdit();
  bool redoEdit();

  const QImage& resultImage() const { return resultImage_; }
  AnnotationTool tool() const { return tool_; }
  int counterAnnotation() const { return counterAnnotation_; }
  const std::vector<QImage>& undoStack() const { return undoStack_; }
  const std::vector<QImage>& redoStack() const { return redoStack_; }
  QColor color() const { return color_; }
  void setColor(const QColor& color) { color_ = color; }
  bool selectPresetColor(int tag);
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width) { lineWidth_ = width; }
  double zoom() const { return zoom_; }

 private:
  bool insideView(QPointF p) const;

  QImage resultImage_;
  std::vector<QImage> undoStack_;
  std::vector<QImage> redoStack_;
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
