#include "overlays/recording_overlay.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "core/icons.h"
#include "core/texts.h"
#include "overlays/frame_strips.h"
#include "overlays/overlay_style.h"
#include "overlays/progress_geometry.h"

namespace rollagram::overlays {

namespace {
const QColor kSystemRed(255, 59, 48);

void paintBorder(QPainter& painter, const QRect& frame) {
  QColor red = kSystemRed;
  red.setAlphaF(0.85f);
  painter.setPen(QPen(red, kBorderLineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  const double inset = kBorderLineWidth / 2.0;
  painter.drawRect(QRectF(frame).adjusted(inset, inset, -inset, -inset));
}
}  // namespace

void BorderView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setClipRegion(shapeOf(this));
  paintBorder(painter, rect());
}

RecordingOverlay::RecordingOverlay(platform::WindowSystem& windowSystem) : windowSystem_(windowSystem) {}

RecordingOverlay::~RecordingOverlay() { dismiss(); }

void RecordingOverlay::showIndicator(double maxDurationSeconds, std::function<void()> stop) {
  onStop = std::move(stop);
  // Placed by such a compositor, the panel could be recorded inside the region and would take the
  // focus from the application: the recording is stopped by starting the flow again instead.
  if (!windowSystem_.showsWindowsWithoutFocus()) return;
  auto* panel = new QWidget(
      nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  panel->setAttribute(Qt::WA_ShowWithoutActivating);
  panel->setAttribute(Qt::WA_DeleteOnClose, false);
  panel->setStyleSheet(QStringLiteral("background-color: rgba(26, 26, 26, 235);"));
  panel->resize(200, 32);
  auto* layout = new QHBoxLayout(panel);
  layout->setSpacing(8);
  layout->setContentsMargins(10, 0, 8, 0);

  auto* dot = new QWidget(panel);
  dot->setFixedSize(8, 8);
  dot->setStyleSheet(QStringLiteral("background-color: rgb(255, 59, 48); border-radius: 4px;"));
  layout->addWidget(dot);

  auto* time = new QLabel(QStringLiteral("00:00 / ") + minutesAndSeconds(maxDurationSeconds), panel);
  time->setFont(monospacedFont(13, QFont::Medium));
  time->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  layout->addWidget(time);

  auto* button = new QPushButton(panel);
  button->setIcon(core::drawnIcon(core::Glyph::stop, QColor(255, 59, 48)));
  button->setIconSize(QSize(18, 18));
  button->setToolTip(core::L("menu.stopGif"));
  button->setAccessibleName(button->toolTip());
  button->setFlat(true);
  button->setStyleSheet(QStringLiteral("color: rgb(255, 59, 48); background: transparent; border: none;"));
  QObject::connect(button, &QPushButton::clicked, [this] { stopClicked(); });
  layout->addWidget(button);

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // 48 below the top, measured to its lower edge
    placeOverlayWindow(panel, windowSystem_, QRect(QPoint(area.center().x() - 100, area.y() + 16), panel->size()),
                       false);
  }
  panel->show();
  panel->raise();
  indicatorPanel_ = panel;
  timeLabel_ = time;
}

void RecordingOverlay::showBorder(QRectF region) {
  if (borderWindow_) borderWindow_->deleteLater();
  const double scale = windowSystem_.scaleFactor() > 0 ? windowSystem_.scaleFactor() : 1.0;
  const double screenHeight = windowSystem_.screenSize().height();
  const QRect pixels = QRectF(region.x() * scale, screenHeight - (region.y() + region.height()) * scale,
                              region.width() * scale, region.height() * scale)
                           .toAlignedRect();
  const QRect frame = borderWindowRect(pixels);
  borderStrips_.reset();
  // A window the compositor places itself could lie inside the region and be recorded.
  if (!windowSystem_.showsWindowsWithoutFocus()) return;
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    // One window with a hole would still lie over the region; four strips lie around it.
    borderStrips_ = std::make_unique<FrameStrips>(windowSystem_, pixels, pixels.left() - frame.left(),
                                                  [frame](QPainter& painter) { paintBorder(painter, frame); });
    return;
  }

  auto* window = new BorderView(nullptr);
  makeOverlayWindow(window, true);
  placeOverlayWindow(window, windowSystem_, frame, false);
  // Only the ring outside the region belongs to the window, whatever the line's antialiasing.
  const QRect inner = pixels.translated(-frame.topLeft());
  cutWindowTo(window, QRegion(QRect(QPoint(0, 0), frame.size())).subtracted(QRegion(inner)));
  window->show();
  setTransparentForInput(window, true, &windowSystem_);
  window->raise();
  borderWindow_ = window;
}

void RecordingOverlay::stopClicked() {
  if (onStop) onStop();
}

void RecordingOverlay::setTimeText(const QString& text) {
  if (timeLabel_) timeLabel_->setText(text);
}

QString RecordingOverlay::timeText() const { return timeLabel_ ? timeLabel_->text() : QString(); }

void RecordingOverlay::dismiss() {
  borderStrips_.reset();
  timer_.cancel();
  timer_ = core::TimerHandle();
  for (QPointer<QWidget>* window : {&borderWindow_, &indicatorPanel_}) {
    if (*window) {
      (*window)->hide();
      (*window)->deleteLater();
      window->clear();
    }
  }
  timeLabel_.clear();
}

}  // namespace rollagram::overlays
