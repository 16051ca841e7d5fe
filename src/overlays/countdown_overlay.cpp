#include "overlays/countdown_overlay.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QWidget>

#include "overlays/overlay_style.h"

namespace rollagram::overlays {

namespace {
// Black at 0.3 over the screen; without a compositing manager over a grab of it.
class DimmedWindow : public QWidget {
 public:
  explicit DimmedWindow(QImage screenImage) : screenImage_(std::move(screenImage)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (!screenImage_.isNull()) painter.drawImage(rect(), screenImage_);
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.3 * 255 + 0.5)));
  }

 private:
  QImage screenImage_;
};

void animateOpacity(QObject* target, const char* property, double from, double to, int milliseconds,
                    std::function<void()> done = {}) {
  auto* animation = new QPropertyAnimation(target, property, target);
  animation->setDuration(milliseconds);
  animation->setStartValue(from);
  animation->setEndValue(to);
  if (done) QObject::connect(animation, &QPropertyAnimation::finished, target, std::move(done));
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}
}  // namespace

CountdownOverlay::CountdownOverlay(platform::Platform& platform, core::Scheduler& scheduler)
    : platform_(platform), scheduler_(scheduler) {}

CountdownOverlay::~CountdownOverlay() {
  timer_.cancel();
  fadeTimer_.cancel();
  if (window_) window_->deleteLater();
}

QString CountdownOverlay::shownNumber() const { return label_ ? label_->text() : QString(); }

void CountdownOverlay::start(std::function<void()> onComplete) {
  onComplete_ = std::move(onComplete);
  counter_ = 3;
  const std::vector<platform::DisplayInfo> displays = platform_.windowSystem().displays();
  const QRect frame = displays.empty() ? QRect(0, 0, 1440, 900) : displays.front().frame;  // the main screen
  composited_ = canBeSeeThrough(platform_.windowSystem());
  QImage screenImage;
  if (!composited_) screenImage = platform_.screenGrabber().grabRegion(frame).image;

  auto* window = new DimmedWindow(std::move(screenImage));
  makeOverlayWindow(window, composited_);
  placeOverlayWindow(window, platform_.windowSystem(), frame, false);
  auto* label = new QLabel(QStringLiteral("3"), window);
  label->setFont(systemFont(120, QFont::Bold));
  label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  label->setAlignment(Qt::AlignCenter);
  label->setGraphicsEffect(new QGraphicsOpacityEffect(label));
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(label, 0, Qt::AlignCenter);
  window_ = window;
  label_ = label;

  window->show();
  setTransparentForInput(window, true, &platform_.windowSystem());
  window->raise();
  // Fading needs a compositing manager; without one the window simply appears.
  if (composited_) animateOpacity(window, "windowOpacity", 0.0, 1.0, 200);

  std::weak_ptr<bool> alive = alive_;
  timer_ = scheduler_.repeating(1.0, [this, alive] {
    if (alive.lock()) tick();
  });
}

void CountdownOverlay::tick() {
  counter_ -= 1;
  if (counter_ >= 1) {
    if (label_) {
      label_->setText(QString::number(counter_));
      QObject* effect = label_->graphicsEffect();
      if (effect != nullptr) {
        animateOpacity(effect, "opacity", 1.0, 0.0, 150, [effect] { effect->setProperty("opacity", 1.0); });
      }
    }
    return;
  }
  timer_.cancel();
  if (composited_ && window_) animateOpacity(window_.data(), "windowOpacity", 1.0, 0.0, 200);
  std::weak_ptr<bool> alive = alive_;
  fadeTimer_ = scheduler_.postAfter(0.2, [this, alive] {
    if (alive.lock()) finish();
  });
}

void CountdownOverlay::finish() {
  if (window_) {
    window_->hide();
    window_->deleteLater();
    window_.clear();
  }
  std::function<void()> done = std::move(onComplete_);
  onComplete_ = nullptr;
  if (done) done();
}

}  // namespace rollagram::overlays
