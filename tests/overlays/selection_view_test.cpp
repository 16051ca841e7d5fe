#include "overlays/selection_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "core/log.h"
#include "core/manual_scheduler.h"

namespace rollagram::overlays {
namespace {

// A picture where every pixel tells its position, so a crop can be located.
QImage positionPicture(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + y / 256));
  }
  return image;
}

// The view over a screen at global (100, 50) of 800 × 600 points, driven by synthetic events in
// widget coordinates (top-left, as Qt delivers them).
class SelectionViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_ = std::make_unique<SelectionView>(kScreen, scheduler_, positionPicture(QSize(800, 600)), true);
    view_->onComplete = [this](std::optional<QRectF> rect) { completions_.push_back(rect); };
    view_->onCopy = [this](QRectF rect) { copies_.push_back(rect); };
    view_->onToggleAutoScroll = [this] { ++toggles_; };
  }

  void mouse(QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
    QMouseEvent event(type, p, view_->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(view_.get(), &event);
  }
  void drag(QPointF from, QPointF to) {
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }
  void key(int code) {
    QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(view_.get(), &event);
  }

  const QRectF kScreen{100, 50, 800, 600};
  core::ManualScheduler scheduler_;
  std::unique_ptr<SelectionView> view_;
  std::vector<std::optional<QRectF>> completions_;
  std::vector<QRectF> copies_;
  int toggles_ = 0;
};

TEST_F(SelectionViewTest, SmallDragKeepsSelectingSaysWhyAndReturnDoesNothing) {
  drag(QPointF(10, 10), QPointF(60, 210));  // 50 × 200
  EXPECT_EQ(view_->mode(), Mode::selecting);
  // Said in a line; the rectangle and the loupe go until the next press.
  EXPECT_TRUE(view_->tooSmallShown());
  EXPECT_FALSE(view_->isMagnifierRunning());
  EXPECT_FALSE(view_->currentRect());
  key(Qt::Key_Return);
  key(Qt::Key_A);
  EXPECT_TRUE(completions_.empty());
  EXPECT_EQ(toggles_, 0);
  // The next press starts a new rectangle.
  mouse(QEvent::MouseButtonPress, QPointF(300, 300), Qt::LeftButton);
  EXPECT_EQ(view_->currentRect()->size(), QSizeF(0, 0));
  EXPECT_FALSE(view_->tooSmallShown());
}

TEST_F(SelectionViewTest, DragThenReturnReportsTheGlobalRectangle) {
  core::Log::Capture log;
  drag(QPointF(10, 20), QPointF(111, 121));  // 101 × 101, widget y 20..121
  EXPECT_EQ(view_->mode(), Mode::adjusting);
  EXPECT_FALSE(view_->isMagnifierRunning());
  // View y is up: 600 − 121 = 479; global adds the screen origin.
  EXPECT_EQ(*view_->currentRect(), QRectF(10, 479, 101, 101));
  EXPECT_TRUE(log.contains("[rollagram] entering adjusting mode, rect=(10.0, 479.0, 101.0, 101.0)"));
  key(Qt::Key_Return);
  ASSERT_EQ(completions_.size(), 1u);
  EXPECT_EQ(*completions_[0], QRectF(110, 529, 101, 101));
  EXPECT_TRUE(view_->completed());
  // Once completed, clicks are ignored.
  mouse(QEvent::MouseButtonPress, QPointF(50, 50), Qt::LeftButton);
  EXPECT_EQ(view_->activeHandle(), Handle::none);
}

TEST_F(SelectionViewTest, EscapeCancelsInEveryModeAndAToggles) {
  key(Qt::Key_Escape);
  drag(QPointF(100, 100), QPointF(300, 300));
  key(Qt::Key_A);
  EXPECT_TRUE(view_->autoScrollEnabled);
  EXPECT_EQ(toggles_, 1);
  key(Qt::Key_Escape);
  ASSERT_EQ(completions_.size(), 2u);
  EXPECT_FALSE(completions_[0]);
  EXPECT_FALSE(completions_[1]);
}

TEST_F(SelectionViewTest, HandlesResizeAndButtonsFire) {
  drag(QPointF(100, 100), QPointF(220, 300));  // view rect (100, 300, 120, 200)
  ASSERT_EQ(view_->mode(), Mode::adjusting);
  // The top-left handle (view (100, 500) = widget (100, 100)) dragged 100 to the right.
  drag(QPointF(100, 100), QPointF(200, 100));
  EXPECT_EQ(*view_->currentRect(), QRectF(170, 300, 50, 200));
  // Move by the middle.
  drag(QPointF(195, 200), QPointF(205, 190));
  EXPECT_EQ(*view_->currentRect(), QRectF(180, 310, 50, 200));
  // Quick Copy: the right button of the bar under the selection (view y 268..300).
  const ButtonBar bar = buttonBar(*view_->currentRect());
  const QPointF copy = view_->toWidgetRect(bar.copyButton).center();
  mouse(QEvent::MouseButtonPress, copy, Qt::LeftButton);
  ASSERT_EQ(copies_.size(), 1u);
  EXPECT_EQ(copies_[0], QRectF(280, 360, 50, 200));
  EXPECT_TRUE(completions_.empty());
}

TEST_F(SelectionViewTest, MagnifierShowsTheScreenAroundThePointer) {
  mouse(QEvent::MouseButtonPress, QPointF(300, 200), Qt::LeftButton);
  mouse(QEvent::MouseMove, QPointF(400, 250), Qt::LeftButton);
  scheduler_.advance(1.0 / 30 + 0.001);
  const QImage& image = view_->magnifierImage();
  ASSERT_EQ(image.size(), QSize(80, 80));
  EXPECT_EQ(image.pixel(40, 40), qRgb(400 % 256, 250, 1 * 16));  // the pixel under the pointer
  drag(QPointF(400, 250), QPointF(600, 450));
  EXPECT_TRUE(view_->magnifierImage().isNull());
  EXPECT_FALSE(view_->isMagnifierRunning());
}

TEST_F(SelectionViewTest, FrameDisplayDrawsOnlyOutsideTheRegionAndTakesNoInput) {
  drag(QPointF(100, 100), QPointF(300, 300));
  const QRectF global(300, 350, 200, 200);  // view (200, 300) → widget (200, 100, 200, 200)
  view_->showFrame(global);
  EXPECT_TRUE(view_->isFrameMode());
  EXPECT_TRUE(view_->testAttribute(Qt::WA_TransparentForMouseEvents));
  const QRegion mask = view_->mask();
  EXPECT_FALSE(mask.isEmpty());
  EXPECT_FALSE(mask.intersects(QRect(200, 100, 200, 200)));
  EXPECT_TRUE(mask.contains(QPoint(198, 150)));

  QImage painted(view_->size(), QImage::Format_ARGB32_Premultiplied);
  painted.fill(Qt::transparent);
  // A masked widget renders its mask's bounding box at the target offset.
  view_->render(&painted, mask.boundingRect().topLeft(), QRegion(), QWidget::DrawChildren);
  // Nothing is painted in the region or away from the outline (the window is only the ring), and
  // the ring shows the screen undimmed between the dashes.
  const QImage screen = positionPicture(QSize(800, 600));
  int outlinePixels = 0, undimmedPixels = 0;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      const QRgb pixel = painted.pixel(x, y);
      if (qAlpha(pixel) == 0) continue;
      const bool inside = x >= 200 && x < 400 && y >= 100 && y < 300;
      ASSERT_TRUE(mask.contains(QPoint(x, y)) && !inside) << x << "," << y;
      if (pixel == screen.pixel(x, y)) {
        ++undimmedPixels;
      } else {
        ++outlinePixels;
      }
    }
  }
  EXPECT_GT(undimmedPixels, 300);
  EXPECT_GT(outlinePixels, 600);
  completions_.clear();
  key(Qt::Key_Escape);
  EXPECT_TRUE(completions_.empty());
}

}  // namespace
}  // namespace rollagram::overlays
