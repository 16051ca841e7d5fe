#include "overlays/frame_strips.h"

#include "overlays/overlay_style.h"

#include <QImage>
#include <iterator>

namespace rollagram::overlays {

namespace {

class StripView : public QWidget {
 public:
  StripView(QPoint origin, FrameStrips::Paint paint) : origin_(origin), paint_(std::move(paint)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-origin_);
    if (paint_) paint_(painter);
  }

 private:
  QPoint origin_;
  FrameStrips::Paint paint_;
};

}  // namespace

FrameStrips::FrameStrips(platform::WindowSystem& windowSystem, const QRect& region, int width, Paint paint) {
  const QRect outer = region.adjusted(-width, -width, width, width);
  const QRect strips[] = {
      QRect(outer.left(), outer.top(), outer.width(), width),
      QRect(outer.left(), region.bottom() + 1, outer.width(), width),
      QRect(outer.left(), region.top(), width, region.height()),
      QRect(region.right() + 1, region.top(), width, region.height()),
  };
  for (const QRect& strip : strips) {
    QImage picture(strip.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-strip.topLeft());
    paint(painter);
    painter.end();
    std::unique_ptr<platform::OverlayPicture> shown = windowSystem.showOverlayPicture(strip, picture);
    if (!shown) break;
    pictures_.push_back(std::move(shown));
  }
  if (pictures_.size() == std::size(strips)) return;
  pictures_.clear();
  for (const QRect& strip : strips) {
    auto* view = new StripView(strip.topLeft(), paint);
    makeOverlayWindow(view, true);
    placeOverlayWindow(view, windowSystem, strip, false);
    view->show();
    setTransparentForInput(view, true, &windowSystem);
    windows_.emplace_back(view);
  }
}

FrameStrips::~FrameStrips() {
  for (const QPointer<QWidget>& window : windows_) {
    if (!window) continue;
    window->hide();
    window->deleteLater();
  }
}

void FrameStrips::setVisible(bool visible) {
  for (const auto& picture : pictures_) picture->setVisible(visible);
  for (const QPointer<QWidget>& window : windows_) {
    if (window) window->setVisible(visible);
  }
}

std::vector<QWidget*> FrameStrips::windows() const {
  std::vector<QWidget*> shown;
  for (const QPointer<QWidget>& window : windows_) {
    if (window) shown.push_back(window.data());
  }
  return shown;
}

}  // namespace rollagram::overlays
