#include "overlays/window_picker_view.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/texts.h"
#include "overlays/overlay_style.h"
#include "overlays/window_picker_model.h"

namespace rollagram::overlays {

namespace {
const QColor kOutline = QColor::fromRgbF(0.2f, 0.6f, 1.0f, 1.0f);
}

WindowPickerView::WindowPickerView(QRect screenFrame, QImage screenImage, bool paintScreenImage)
    : screenOrigin_(screenFrame.topLeft()),
      screenImage_(std::move(screenImage)),
      paintScreenImage_(paintScreenImage && !screenImage_.isNull()) {
  makeOverlayWindow(this, !paintScreenImage_);
  resize(screenFrame.size());
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);

  hint_ = new QLabel(core::L("windowPicker.hint"), this);
  hint_->setAlignment(Qt::AlignCenter);
  hint_->setFont(systemFont(15, QFont::Medium));
  hint_->setStyleSheet(
      QStringLiteral("QLabel { color: white; background-color: rgba(0, 0, 0, 166); border-radius: 8px; }"));
  hint_->setGeometry((screenFrame.width() - 360) / 2, 28, 360, 32);  // centred near the top
  hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QPoint WindowPickerView::pointer(const QMouseEvent* event) const {
  // The pointer now, not where the event says it was, so the highlight never lags behind.
  if (pointerProvider) return pointerProvider();
  return event->position().toPoint() + screenOrigin_;
}

std::optional<platform::WindowInfo> WindowPickerView::windowAt(QPoint screenPoint) const {
  if (!windowListProvider) return std::nullopt;
  return windowUnder(windowListProvider(), screenPoint);
}

void WindowPickerView::mouseMoveEvent(QMouseEvent* event) {
  const std::optional<platform::WindowInfo> window = windowAt(pointer(event));
  if (window) {
    const QRect rect = window->bounds.translated(-screenOrigin_);
    if (highlightRect_ == rect) return;
    highlightRect_ = rect;
    highlightTitle_ = windowLabel(*window);
    update();
  } else if (highlightRect_) {
    highlightRect_.reset();
    highlightTitle_.reset();
    update();
  }
}

void WindowPickerView::mousePressEvent(QMouseEvent* event) {
  const std::optional<platform::WindowInfo> window = windowAt(pointer(event));
  if (window && onSelect) onSelect(window->id);
}

void WindowPickerView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && onCancel) onCancel();
}

void WindowPickerView::paintEvent(QPaintEvent*) {
  ++paintCount_;
  QPainter painter(this);
  if (paintScreenImage_) painter.drawImage(rect(), screenImage_);
  const QColor dim(0, 0, 0, int(0.35 * 255 + 0.5));
  if (!highlightRect_) {
    painter.fillRect(rect(), dim);
    return;
  }
  const QRect h = *highlightRect_;
  const int w = width(), ht = height();
  // Four bands around the window, which stays undimmed.
  painter.fillRect(QRect(0, 0, w, h.top()), dim);
  painter.fillRect(QRect(0, h.y() + h.height(), w, ht - h.y() - h.height()), dim);
  painter.fillRect(QRect(0, h.top(), h.left(), h.height()), dim);
  painter.fillRect(QRect(h.x() + h.width(), h.top(), w - h.x() - h.width(), h.height()), dim);

  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kOutline, 3));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(h));

  if (highlightTitle_ && !highlightTitle_->isEmpty()) {
    const QFont font = systemFont(12, QFont::Medium);
    const QFontMetricsF metrics(font);
    const QRectF box(h.x() + 4, h.y() + 4, metrics.horizontalAdvance(*highlightTitle_) + 20, metrics.height() + 10);
    QPainterPath path;
    path.addRoundedRect(box, 4, 4);
    painter.fillPath(path, QColor(0, 0, 0, int(0.75 * 255 + 0.5)));
    painter.setPen(QPen(kOutline, 1));
    painter.drawPath(path);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box.adjusted(10, 5, -10, -5), Qt::AlignLeft | Qt::AlignVCenter, *highlightTitle_);
  }
}

}  // namespace rollagram::overlays
