#include "editor/result_image_view.h"

#include <QMouseEvent>
#include <QPainter>

#include "editor/result_geometry.h"

namespace rollagram::editor {

ResultImageView::ResultImageView(QWidget* parent) : QWidget(parent) {
  setAccessibleName(QStringLiteral("Drag to export"));
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ResultImageView::imageChanged(std::optional<QRect> pixels) {
  if (!pixels || image_ == nullptr || image_->isNull()) {
    update();
    return;
  }
  const double sx = double(width()) / image_->width();
  const double sy = double(height()) / image_->height();
  update(QRectF(pixels->x() * sx, pixels->y() * sy, pixels->width() * sx, pixels->height() * sy)
             .toAlignedRect()
             .adjusted(-1, -1, 1, 1));
}

void ResultImageView::paintEvent(QPaintEvent* event) {
  if (image_ == nullptr || image_->isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Only the exposed part is drawn, so a small change on a tall image stays cheap.
  const QRectF target = event->rect();
  const double sx = double(image_->width()) / width();
  const double sy = double(image_->height()) / height();
  const QRectF source(target.x() * sx, target.y() * sy, target.width() * sx, target.height() * sy);
  painter.drawImage(target, *image_, source);
}

void ResultImageView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  mouseDownPoint_ = event->position();
  isDragging_ = false;
  if (onMouse) onMouse(Mouse::press, viewPoint(event->position()));
}

void ResultImageView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  if (onMouse) onMouse(Mouse::drag, viewPoint(event->position()));
  if (isDragging_ || !mouseDownPoint_ || image_ == nullptr || image_->isNull()) return;
  if (dragOutAllowed && !dragOutAllowed()) return;
  if (startsDragOut(*mouseDownPoint_, event->position())) {
    isDragging_ = true;
    if (onDragOut) onDragOut();
  }
}

void ResultImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (onMouse) onMouse(Mouse::release, viewPoint(event->position()));
  mouseDownPoint_.reset();
  isDragging_ = false;
}

}  // namespace rollagram::editor
