#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "core/manual_scheduler.h"
#include "overlays/window_picker_overlay.h"
#include "overlays/window_picker_view.h"
#include "platform/fake/fake_platform.h"

namespace rollagram::overlays {
namespace {

platform::WindowInfo window(platform::WindowId id, QRect bounds, QString owner, QString title = {}) {
  platform::WindowInfo info;
  info.id = id;
  info.bounds = bounds;
  info.pid = 500;
  info.ownerName = std::move(owner);
  info.title = std::move(title);
  info.isOnScreen = true;
  return info;
}

// The view on a second monitor at (1920, 0), with a list and a pointer the test controls.
class PickerViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_ = std::make_unique<WindowPickerView>(QRect(1920, 0, 1280, 1024), QImage(), false);
    view_->windowListProvider = [this] { return windows_; };
    view_->pointerProvider = [this] { return pointer_; };
    view_->onSelect = [this](std::uint32_t id) { selected_.push_back(id); };
    view_->onCancel = [this] { ++cancels_; };
    view_->show();
    QApplication::processEvents();
  }
  void moveTo(QPoint screenPoint) {
    pointer_ = screenPoint;
    QMouseEvent event(QEvent::MouseMove, QPointF(screenPoint - QPoint(1920, 0)), QPointF(screenPoint), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view_.get(), &event);
    QApplication::processEvents();
  }
  void click() {
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(pointer_ - QPoint(1920, 0)), QPointF(pointer_), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view_.get(), &event);
  }

  std::vector<platform::WindowInfo> windows_ = {window(7, QRect(2000, 100, 300, 200), "Terminal"),
                                                window(8, QRect(1950, 50, 800, 600), "Firefox", "News")};
  QPoint pointer_;
  std::unique_ptr<WindowPickerView> view_;
  std::vector<std::uint32_t> selected_;
  int cancels_ = 0;
};

TEST_F(PickerViewTest, HighlightFollowsTheFrontmostWindowAndOnlyRedrawsOnChange) {
  moveTo(QPoint(2100, 150));
  ASSERT_TRUE(view_->highlightRect());
  EXPECT_EQ(*view_->highlightRect(), QRect(80, 100, 300, 200));  // view coordinates
  EXPECT_EQ(*view_->highlightTitle(), QStringLiteral("Terminal"));
  const int paints = view_->paintCount();
  moveTo(QPoint(2110, 160));  // same window
  EXPECT_EQ(view_->paintCount(), paints);
  moveTo(QPoint(2600, 500));
  EXPECT_EQ(*view_->highlightTitle(), QStringLiteral("Firefox — News"));
  EXPECT_GT(view_->paintCount(), paints);
  moveTo(QPoint(3000, 900));  // desktop
  EXPECT_FALSE(view_->highlightRect());
}

TEST_F(PickerViewTest, ClickPicksTheWindowAndTheDesktopKeepsThePickerOpen) {
  moveTo(QPoint(3000, 900));
  click();
  EXPECT_TRUE(selected_.empty());
  pointer_ = QPoint(2100, 150);  // the pointer moved without an event reaching us yet
  click();
  EXPECT_EQ(selected_, (std::vector<std::uint32_t>{7}));
  QKeyEvent other(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(view_.get(), &other);
  EXPECT_EQ(cancels_, 0);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(view_.get(), &escape);
  EXPECT_EQ(cancels_, 1);
}

TEST(WindowPickerOverlay, RefreshesTheWindowListEveryHalfSecond) {
  core::ManualScheduler scheduler;
  platform::fake::FakePlatform platform(scheduler);
  platform::fake::FakeDesktop& desktop = platform.desktop();
  desktop.addWindow({.bounds = QRect(0, 0, 400, 300), .pid = 900, .ownerName = "a"});
  WindowPickerOverlay picker(platform, scheduler);
  picker.show(platform.windowSystem().displays().front());
  ASSERT_EQ(picker.windowList().size(), 1u);
  const platform::WindowId added =
      desktop.addWindow({.bounds = QRect(100, 100, 300, 300), .pid = 901, .ownerName = "b"});
  desktop.addWindow({.bounds = QRect(0, 0, 400, 300), .pid = int(QCoreApplication::applicationPid())});  // ours
  scheduler.advance(0.4);
  EXPECT_EQ(picker.windowList().size(), 1u);
  scheduler.advance(0.1);
  ASSERT_EQ(picker.windowList().size(), 2u);
  EXPECT_EQ(picker.windowList().front().id, added);  // front to back
  picker.dismiss();
  desktop.removeWindow(added);
  scheduler.advance(1.0);
  EXPECT_EQ(picker.windowList().size(), 2u);  // no refresh after dismiss
  EXPECT_EQ(picker.view(), nullptr);
}

}  // namespace
}  // namespace rollagram::overlays
