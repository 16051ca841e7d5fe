#include "editor/annotation_editor.h"

#include "core/log.h"
#include "editor/image_ops.h"

namespace rollagram::editor {

void AnnotationEditor::openResult(const QImage& image) {
  resultImage_ = image;
  undoStack_.clear();
  redoStack_.clear();
  counterAnnotation_ = 0;
  annotationBaseImage_ = QImage();
  preview_ = QImage();
  strokeSnapshot_ = QImage();
  strokeActive_ = false;
  viewSize_ = QSizeF(image.size());
  zoom_ = 1.0;
}

void AnnotationEditor::setView(QSizeF viewSize, double zoom) {
  viewSize_ = viewSize;
  zoom_ = zoom;
}

AnnotationTool AnnotationEditor::selectToolByTag(int tag) {
  mosaicMode_ = false;
  const int t = tag - annotationToolTagBase;
  if (t < 0 || t > int(AnnotationTool::counter) || t == int(tool_)) {
    tool_ = AnnotationTool::none;
  } else {
    tool_ = AnnotationTool(t);
  }
  return tool_;
}

bool AnnotationEditor::toggleMosaic() {
  tool_ = AnnotationTool::none;
  mosaicMode_ = !mosaicMode_;
  return mosaicMode_;
}

bool AnnotationEditor::selectPresetColor(int tag) {
  const auto preset = presetColor(tag);
  if (preset) color_ = *preset;
  return preset.has_value();
}

bool AnnotationEditor::insideView(QPointF p) const {
  return p.x() >= 0 && p.y() >= 0 && p.x() < viewSize_.width() && p.y() < viewSize_.height();
}

void AnnotationEditor::prepareInPlace() {
  if (resultImage_.format() != QImage::Format_ARGB32_Premultiplied) {
    resultImage_ = resultImage_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
}

std::optional<QRect> AnnotationEditor::handleMouse(Mouse kind, QPointF p) {
  if (tool_ == AnnotationTool::none || tool_ == AnnotationTool::text) return std::nullopt;
  if (tool_ == AnnotationTool::counter) {
    if (kind != Mouse::press || !insideView(p) || resultImage_.isNull()) return std::nullopt;
    counterAnnotation_ += 1;
    resultImage_ = renderCounterBadge(resultImage_, counterAnnotation_, p, zoom_);
    return wholeImage();
  }
  if (!insideView(p)) {
    // A press outside starts nothing: a later drag must not continue a shape or stroke begun earlier.
    if (kind == Mouse::press) {
      annotationBaseImage_ = QImage();
      strokeActive_ = false;
      strokeSnapshot_ = QImage();
    }
    return std::nullopt;
  }
  const bool brush = tool_ == AnnotationTool::brush;
  switch (kind) {
    case Mouse::press:
      annotationStart_ = p;
      lastBrushPoint_ = p;
      if (brush) {
        strokeSnapshot_ = resultImage_;
        strokeActive_ = true;
      } else {
        annotationBaseImage_ = resultImage_;
      }
      return std::nullopt;
    case Mouse::drag:
      if (brush) {
        if (resultImage_.isNull()) return std::nullopt;
        if (!strokeActive_) {
          // Entering the image from outside starts the stroke here.
          strokeSnapshot_ = resultImage_;
          strokeActive_ = true;
          lastBrushPoint_ = p;
          return std::nullopt;
        }
        // Each segment is drawn where it lies; only the first one of a stroke copies the image.
        prepareInPlace();
        const QRect changed = drawShapeInto(resultImage_, tool_, color_, lastBrushPoint_, p, zoom_, lineWidth_);
        lastBrushPoint_ = p;
        return changed;
      }
      if (annotationBaseImage_.isNull()) return std::nullopt;
      preview_ = renderShape(annotationBaseImage_, tool_, color_, annotationStart_, p, zoom_, lineWidth_);
      return wholeImage();
    case Mouse::release:
      if (brush) {
        if (resultImage_.isNull() || !strokeActive_) return std::nullopt;
        undoStack_.push(strokeSnapshot_);
        redoStack_.clear();
        strokeSnapshot_ = QImage();
        strokeActive_ = false;
        prepareInPlace();
        return drawShapeInto(resultImage_, tool_, color_, lastBrushPoint_, p, zoom_, lineWidth_);
      }
      if (annotationBaseImage_.isNull()) return std::nullopt;
      pushUndo();
      resultImage_ = renderShape(annotationBaseImage_, tool_, color_, annotationStart_, p, zoom_, lineWidth_);
      annotationBaseImage_ = QImage();
      preview_ = QImage();
      return wholeImage();
  }
  return std::nullopt;
}

bool AnnotationEditor::placeText(QPointF p, const std::optional<QString>& text) {
  tool_ = AnnotationTool::none;
  if (resultImage_.isNull() || !text) return false;
  // Spaces and tabs around the text go; line breaks are part of the label.
  qsizetype begin = 0;
  qsizetype end = text->size();
  auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (begin < end && blank(text->at(begin))) ++begin;
  while (end > begin && blank(text->at(end - 1))) --end;
  if (begin == end) return false;
  resultImage_ = renderTextLabel(resultImage_, text->mid(begin, end - begin), p, zoom_);
  return true;
}

std::optional<QRect> AnnotationEditor::applyMosaic(QPointF p) {
  if (resultImage_.isNull() || !insideView(p)) return std::nullopt;
  prepareInPlace();
  const QRect changed = pixelateAtInPlace(resultImage_, p.x() / zoom_, p.y() / zoom_);
  if (changed.isEmpty()) return std::nullopt;
  return changed;
}

bool AnnotationEditor::crop(const QRectF& rect) {
  if (resultImage_.isNull()) return false;
  QImage cut = applyCrop(resultImage_, rect);
  if (cut.isNull()) return false;
  resultImage_ = cut;
  return true;
}

void AnnotationEditor::pushUndo() {
  if (resultImage_.isNull()) return;
  undoStack_.push(resultImage_);
  redoStack_.clear();
}

bool AnnotationEditor::undoEdit() {
  if (undoStack_.empty()) return false;
  QImage prev = undoStack_.pop();
  if (resultImage_.isNull()) return false;
  redoStack_.push(resultImage_);
  resultImage_ = prev;
  core::Log::system(core::format("[rollagram] undo: stack=%d redo=%d", int(undoStack_.size()), int(redoStack_.size())));
  return true;
}

bool AnnotationEditor::redoEdit() {
  if (redoStack_.empty()) return false;
  QImage next = redoStack_.pop();
  if (resultImage_.isNull()) return false;
  undoStack_.push(resultImage_);
  resultImage_ = next;
  core::Log::system(core::format("[rollagram] redo: stack=%d redo=%d", int(undoStack_.size()), int(redoStack_.size())));
  return true;
}

std::vector<LineWidthChoice> lineWidthChoices() {
  const std::pair<const char*, int> items[] = {{"Thin", 2}, {"Medium", 3}, {"Bold", 5}, {"Extra Bold", 8}};
  std::vector<LineWidthChoice> choices;
  for (const auto& [name, width] : items) {
    choices.push_back({QStringLiteral("%1 (%2px)").arg(QString::fromLatin1(name)).arg(width), width});
  }
  return choices;
}

QString lineWidthLabel(double width) { return QStringLiteral("%1px").arg(int(width)); }

}  // namespace rollagram::editor
