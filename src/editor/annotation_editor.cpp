#include "editor/annotation_editor.h"

#include <utility>

#include "core/log.h"
#include "editor/image_ops.h"

namespace rollagram::editor {

void AnnotationEditor::openResult(const QImage& image) {
  resultImage_ = image.isNull() || image.format() == QImage::Format_ARGB32_Premultiplied
                     ? image
                     : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  history_.clear();
  counterAnnotation_ = 0;
  // Every window starts without a tool, so the first drag on a fresh result draws nothing the
  // user did not ask for (colour and width are preferences and stay).
  tool_ = AnnotationTool::none;
  mosaicMode_ = false;
  preview_ = {};
  shapeActive_ = false;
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

QRect AnnotationEditor::paintIntoResult(AnnotationTool tool, QPointF from, QPointF to) {
  const QRect bounds = shapeBounds(resultImage_.size(), tool, from, to, zoom_, lineWidth_);
  if (bounds.isEmpty()) return {};
  history_.aboutToChange(resultImage_, bounds);
  ImagePiece piece = pieceOf(resultImage_, bounds);
  paintShape(piece, tool, color_, from, to, zoom_, lineWidth_);
  return bounds;
}

QRect AnnotationEditor::endGesture() {
  const QRect shown = preview_.pixels.isNull() ? QRect() : preview_.rect;
  preview_ = {};
  shapeActive_ = false;
  strokeActive_ = false;
  return shown;
}

std::optional<QRect> AnnotationEditor::handleMouse(Mouse kind, QPointF p) {
  if (tool_ == AnnotationTool::none || tool_ == AnnotationTool::text) return std::nullopt;
  if (resultImage_.isNull()) return std::nullopt;
  if (tool_ == AnnotationTool::counter) {
    if (kind != Mouse::press || !insideView(p)) return std::nullopt;
    counterAnnotation_ += 1;
    const QRect bounds = counterBadgeBounds(resultImage_.size(), counterAnnotation_, p, zoom_);
    history_.aboutToChange(resultImage_, bounds);
    ImagePiece piece = pieceOf(resultImage_, bounds);
    paintCounterBadge(piece, counterAnnotation_, p, zoom_);
    return bounds;
  }
  if (kind == Mouse::press && !insideView(p)) {
    // A press outside the image starts nothing and ends whatever an earlier press left behind.
    const QRect shown = endGesture();
    if (shown.isEmpty()) return std::nullopt;
    return shown;
  }
  // A drag that goes past the image keeps following the pointer, drawn clipped to the image, and
  // a release there commits exactly what was shown.
  const bool brush = tool_ == AnnotationTool::brush;
  switch (kind) {
    case Mouse::press: {
      const QRect shown = endGesture();
      annotationStart_ = p;
      lastBrushPoint_ = p;
      if (brush) {
        history_.checkpoint();
        strokeActive_ = true;
      } else {
        shapeActive_ = true;
      }
      if (shown.isEmpty()) return std::nullopt;
      return shown;
    }
    case Mouse::drag: {
      if (brush) {
        if (!strokeActive_) {
          // Entering the image from outside starts the stroke here.
          history_.checkpoint();
          strokeActive_ = true;
          lastBrushPoint_ = p;
          return std::nullopt;
        }
        // Each segment is drawn where it lies.
        const QRect changed = paintIntoResult(tool_, lastBrushPoint_, p);
        lastBrushPoint_ = p;
        return changed;
      }
      if (!shapeActive_) return std::nullopt;
      // The preview is the shape's part of the result with the shape drawn in, never the whole image.
      const QRect before = preview_.pixels.isNull() ? QRect() : preview_.rect;
      preview_ =
          copiedPiece(resultImage_, shapeBounds(resultImage_.size(), tool_, annotationStart_, p, zoom_, lineWidth_));
      paintShape(preview_, tool_, color_, annotationStart_, p, zoom_, lineWidth_);
      return before.united(preview_.rect);
    }
    case Mouse::release: {
      if (brush) {
        if (!strokeActive_) return std::nullopt;
        strokeActive_ = false;
        return paintIntoResult(tool_, lastBrushPoint_, p);
      }
      if (!shapeActive_) return std::nullopt;
      const QRect shown = endGesture();
      history_.checkpoint();
      return shown.united(paintIntoResult(tool_, annotationStart_, p));
    }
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
  const QString label = text->mid(begin, end - begin);
  const QRect bounds = textLabelBounds(resultImage_.size(), label, p, zoom_);
  history_.aboutToChange(resultImage_, bounds);
  ImagePiece piece = pieceOf(resultImage_, bounds);
  paintTextLabel(piece, label, p, zoom_);
  return true;
}

std::optional<QRect> AnnotationEditor::applyMosaic(QPointF p) {
  if (resultImage_.isNull() || !insideView(p)) return std::nullopt;
  const QRect area = pixelatedAreaAt(resultImage_, p.x() / zoom_, p.y() / zoom_);
  if (area.isEmpty()) return std::nullopt;
  history_.aboutToChange(resultImage_, area);
  const QRect changed = pixelateAtInPlace(resultImage_, p.x() / zoom_, p.y() / zoom_);
  if (changed.isEmpty()) return std::nullopt;
  return changed;
}

bool AnnotationEditor::crop(const QRectF& rect) {
  if (resultImage_.isNull()) return false;
  QImage cut = applyCrop(resultImage_, rect);
  if (cut.isNull()) return false;
  endGesture();
  history_.replaced(std::exchange(resultImage_, cut));
  return true;
}

bool AnnotationEditor::undoEdit() {
  if (resultImage_.isNull() || !history_.undo(resultImage_)) return false;
  endGesture();
  core::Log::system(core::format("[rollagram] undo: stack=%d redo=%d", int(undoDepth()), int(redoDepth())));
  return true;
}

bool AnnotationEditor::redoEdit() {
  if (resultImage_.isNull() || !history_.redo(resultImage_)) return false;
  endGesture();
  core::Log::system(core::format("[rollagram] redo: stack=%d redo=%d", int(undoDepth()), int(redoDepth())));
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
