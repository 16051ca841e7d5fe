#include "editor/pin_window.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

#include "core/texts.h"
#include "editor/pin_geometry.h"

namespace rollagram::editor {

namespace {

std::vector<std::unique_ptr<PinWindow>>& pins() {
  static std::vector<std::unique_ptr<PinWindow>> list;
  return list;
}

}  // namespace

PinWindow* PinWindow::pinImage(const QImage& image, std::optional<QRectF> visibleFrame) {
  if (image.isNull()) return nullptr;
  if (!visibleFrame) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) visibleFrame = QRectF(screen->availableGeometry());
  }
  // Centring is the same with either vertical direction.
  const double scale = initialPinScale(image.size());
  const QSize windowSize = (QSizeF(image.size()) * scale).toSize();
  auto pin = std::make_unique<PinWindow>(image, pinOrigin(visibleFrame, windowSize), scale);
  PinWindow* raw = pin.get();
  pins().push_back(std::move(pin));
  raw->show();
  raw->raise();
  raw->activateWindow();
  return raw;
}

const std::vector<std::unique_ptr<PinWindow>>& PinWindow::openPins() { return pins(); }

void PinWindow::closePin(PinWindow* pin) {
  auto& list = pins();
  auto it = std::find_if(list.begin(), list.end(), [pin](const auto& p) { return p.get() == pin; });
  if (it == list.end()) return;
  std::unique_ptr<PinWindow> owned = std::move(*it);
  list.erase(it);
  owned->hide();
  // The pin may be closing from inside one of its own event handlers.
  owned.release()->deleteLater();
}

void PinWindow::closeAllPins() {
  auto list = std::move(pins());
  pins().clear();
  for (auto& pin : list) {
    pin->hide();
    pin.release()->deleteLater();
  }
}

PinWindow::PinWindow(const QImage& image, QPointF origin, double scale)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      baseImage_(image),
      scale_(scale) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::StrongFocus);
  const QSize size = (QSizeF(image.size()) * scale).toSize();
  setGeometry(qRound(origin.x()), qRound(origin.y()), size.width(), size.height());
}

PinWindow::~PinWindow() {
  auto& list = pins();
  for (auto& p : list) {
    if (p.get() == this) (void)p.release();
  }
  list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
}

void PinWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setOpacity(opacity_);
  painter.drawImage(rect(), baseImage_);
  painter.setOpacity(1.0);
  painter.setPen(QPen(QColor(128, 128, 128, 128), 1));
  painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void PinWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragMouseOrigin_ = event->globalPosition();
  dragWindowOrigin_ = pos();
}

void PinWindow::mouseMoveEvent(QMouseEvent* event) {
  if (!dragMouseOrigin_ || !dragWindowOrigin_) return;
  move(*dragWindowOrigin_ + (event->globalPosition() - *dragMouseOrigin_).toPoint());
}

void PinWindow::mouseReleaseEvent(QMouseEvent*) {
  dragMouseOrigin_.reset();
  dragWindowOrigin_.reset();
}

void PinWindow::mouseDoubleClickEvent(QMouseEvent*) { closePin(this); }

void PinWindow::wheelEvent(QWheelEvent* event) {
  const double dy = event->angleDelta().y() / 120.0;
  if (event->modifiers() & Qt::ControlModifier) {
    opacity_ = pinOpacityAfterWheel(opacity_, dy);
    update();
    return;
  }
  // The image point under the pointer stays under it.
  const QPointF pointer = event->position() + QPointF(pos());
  const PinZoom zoom = pinZoomAboutPointer(scale_, dy, pointer, QPointF(pos()), baseImage_.size());
  scale_ = zoom.scale;
  setGeometry(zoom.frame.toRect());
}

void PinWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) closePin(this);
}

void PinWindow::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(core::L("pin.close"), this, [this] { closePin(this); });
  menu.addAction(core::L("pin.closeAll"), [] { closeAllPins(); });
  menu.exec(event->globalPos());
}

}  // namespace rollagram::editor
