#include "editor/result_image_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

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
  const double sx = double(image_->width()) / width();
  const double sy = double(image_->height()) / height();
  const QRect exposed = event->rect();
  // The overlay replaces the image on the whole view pixels it covers, so nothing is drawn twice
  // (which would darken half-transparent pixels).
  QRect overlayTarget;
  if (!overlay_.isNull()) {
    const QRectF mapped(overlayAt_.x() / sx, overlayAt_.y() / sy, overlayAt_.width() / sx, overlayAt_.height() / sy);
    overlayTarget = QRect(QPoint(int(std::ceil(mapped.left())), int(std::ceil(mapped.top()))),
                          QPoint(int(std::floor(mapped.right())) - 1, int(std::floor(mapped.bottom())) - 1))
                        .intersected(exposed);
  }
  if (!overlayTarget.isEmpty()) painter.setClipRegion(QRegion(exposed).subtracted(overlayTarget));
  const QRectF target = exposed;
  painter.drawImage(target, *image_,
                    QRectF(target.x() * sx, target.y() * sy, target.width() * sx, target.height() * sy));
  if (overlayTarget.isEmpty()) return;
  painter.setClipRect(overlayTarget);
  const QRectF source(overlayTarget.x() * sx - overlayAt_.x(), overlayTarget.y() * sy - overlayAt_.y(),
                      overlayTarget.width() * sx, overlayTarget.height() * sy);
  painter.drawImage(QRectF(overlayTarget), overlay_, source);
}

void ResultImageView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  mouseDownPoint_ = event->position();
  isDragging_ = false;
  leftWindow_ = false;
  if (onMouse) onMouse(Mouse::press, viewPoint(event->position()));
}

void ResultImageView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || leftWindow_) return;
  const QRect windowArea = window()->rect();
  const QPoint inWindow = window()->mapFromGlobal(event->globalPosition()).toPoint();
  if (!isDragging_ && !windowArea.contains(inWindow)) {
    // Out of the window the user no longer sees where the shape goes: it ends at the edge.
    leftWindow_ = true;
    const QPoint edge(std::clamp(inWindow.x(), 0, windowArea.width() - 1),
                      std::clamp(inWindow.y(), 0, windowArea.height() - 1));
    if (onMouse) onMouse(Mouse::release, viewPoint(mapFrom(window(), edge)));
    return;
  }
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
  if (onMouse && !leftWindow_) onMouse(Mouse::release, viewPoint(event->position()));
  mouseDownPoint_.reset();
  isDragging_ = false;
  leftWindow_ = false;
}

}  // namespace rollagram::editor
