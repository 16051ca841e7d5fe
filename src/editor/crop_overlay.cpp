#include "editor/crop_overlay.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "editor/image_ops.h"

namespace rollagram::editor {

namespace {

QColor accent(double alpha) { return QColor::fromRgbF(1.0f, 0.42f, 0.36f, float(alpha)); }

}  // namespace

CropOverlay::CropOverlay(QWidget* parent, QSize imageSize, double zoom, QRect imageFrame)
    : QWidget(parent), imageSize_(imageSize), zoom_(zoom), imageFrame_(imageFrame) {
  setGeometry(parent->rect());
  setFocusPolicy(Qt::StrongFocus);
  cropRect_ = initialCropRect(QSizeF(size()), imageBounds());
}

QRectF CropOverlay::imageBounds() const {
  return down(QRectF(imageFrame_)).intersected(QRectF(QPointF(0, 0), QSizeF(size())));  // flipping is its own inverse
}

void CropOverlay::setCropRect(const QRectF& rect) {
  cropRect_ = rect;
  update();
}

void CropOverlay::confirmCrop() {
  if (!onConfirm) return;
  const QRectF frameUp = down(QRectF(imageFrame_));  // flipping is its own inverse
  onConfirm(cropRectInImagePixels(cropRect_, frameUp, zoom_));
}

void CropOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF crop = down(cropRect_);
  QPainterPath dim;
  dim.addRect(rect());
  dim.addRect(crop);
  dim.setFillRule(Qt::OddEvenFill);
  painter.fillPath(dim, QColor::fromRgbF(0, 0, 0, 0.5f));
  painter.setPen(QPen(accent(0.9), 2));
  painter.drawRect(crop);

  const double h = cropHandleSize;
  const double xs[] = {crop.left(), crop.center().x(), crop.right()};
  const double ys[] = {crop.top(), crop.center().y(), crop.bottom()};
  painter.setPen(QPen(accent(1.0), 1.5));
  painter.setBrush(Qt::white);
  for (double y : ys) {
    for (double x : xs) {
      if (x == crop.center().x() && y == crop.center().y()) continue;
      painter.drawRoundedRect(QRectF(x - h / 2, y - h / 2, h, h), 2, 2);
    }
  }
}

void CropOverlay::mousePressEvent(QMouseEvent* event) {
  const QPointF p = up(event->position());
  dragMode_ = cropHitTest(cropRect_, p);
  dragStart_ = p;
  dragOrigRect_ = cropRect_;
}

void CropOverlay::mouseMoveEvent(QMouseEvent* event) {
  if (dragMode_ == CropDrag::none) return;
  setCropRect(cropDragged(dragMode_, dragOrigRect_, dragStart_, up(event->position()), imageBounds()));
}

void CropOverlay::mouseReleaseEvent(QMouseEvent*) { dragMode_ = CropDrag::none; }

void CropOverlay::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    confirmCrop();
  } else if (event->key() == Qt::Key_Escape) {
    if (onCancel) onCancel();
  } else {
    QWidget::keyPressEvent(event);
  }
}

}  // namespace rollagram::editor
