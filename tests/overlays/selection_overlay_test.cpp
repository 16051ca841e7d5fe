#include "overlays/selection_overlay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "core/manual_scheduler.h"
#include "overlays/selection_view.h"
#include "platform/fake/fake_platform.h"

namespace rollagram::overlays {
namespace {

// The controller on the fake desktop: a 1000 × 800 screen with a second monitor to its right.
class SelectionOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_.desktop().setDisplays({{.id = 1, .name = "left", .frame = QRect(0, 0, 1000, 800), .isPrimary = true},
                                     {.id = 2, .name = "right", .frame = QRect(1000, 200, 600, 600)}});
    platform_.desktop().setScreenSize(QSize(1600, 800));
  }
  void key(QWidget* target, int code) {
    QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }
  void drag(QWidget* target, QPointF from, QPointF to) {
    QMouseEvent press(QEvent::MouseButtonPress, from, target->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent move(QEvent::MouseMove, to, target->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, target->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
  }

  core::ManualScheduler scheduler_;
  platform::fake::FakePlatform platform_{scheduler_};
};

TEST_F(SelectionOverlayTest, SecondMonitorRegionsAreGlobalBottomLeft) {
  SelectionOverlay overlay(platform_, scheduler_);
  overlay.lastRegion = QRectF(1100, 100, 200, 100);
  std::optional<QRectF> selected;
  overlay.onSelection = [&](std::optional<QRectF> rect) { selected = rect; };
  overlay.show(platform_.windowSystem().displays()[1]);
  SelectionView* view = overlay.view();
  ASSERT_NE(view, nullptr);
  // The right monitor's bottom edge is the screen's bottom: its frame is (1000, 0, 600, 600).
  EXPECT_EQ(view->screenFrame(), QRectF(1000, 0, 600, 600));
  EXPECT_EQ(*view->hintRect, QRectF(100, 100, 200, 100));
  drag(view, QPointF(50, 100), QPointF(250, 300));  // monitor top-left pixels (1050, 300)–(1250, 500)
  key(view, Qt::Key_Return);
  ASSERT_TRUE(selected);
  EXPECT_EQ(*selected, QRectF(1050, 300, 200, 200));
}

TEST_F(SelectionOverlayTest, ToggleIsKeptByTheOverlayAndClosingInsideACallbackIsSafe) {
  SelectionOverlay overlay(platform_, scheduler_);
  overlay.autoScrollEnabled = true;
  int toggles = 0;
  overlay.onToggleAutoScroll = [&] { ++toggles; };
  int cancels = 0;
  overlay.onSelection = [&](std::optional<QRectF> rect) {
    if (!rect) ++cancels;
    overlay.close();
  };
  overlay.show(platform_.windowSystem().displays()[0]);
  QPointer<SelectionView> view = overlay.view();
  EXPECT_TRUE(view->autoScrollEnabled);
  drag(view, QPointF(100, 100), QPointF(400, 400));
  key(view, Qt::Key_A);
  EXPECT_EQ(toggles, 1);
  EXPECT_FALSE(overlay.autoScrollEnabled);
  EXPECT_FALSE(view->autoScrollEnabled);
  key(view, Qt::Key_Escape);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(overlay.view(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(view.isNull());
}

TEST_F(SelectionOverlayTest, DestroyedOverlayStopsTheMagnifierAndCallbacks) {
  auto overlay = std::make_unique<SelectionOverlay>(platform_, scheduler_);
  int calls = 0;
  overlay->onSelection = [&](std::optional<QRectF>) { ++calls; };
  overlay->show(platform_.windowSystem().displays()[0]);
  QPointer<SelectionView> view = overlay->view();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(view, &press);
  EXPECT_TRUE(view->isMagnifierRunning());
  overlay.reset();
  if (view) key(view, Qt::Key_Escape);  // still alive until the event loop deletes it
  EXPECT_EQ(calls, 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(view.isNull());
  scheduler_.advance(1.0);  // the magnifier timer must not touch the deleted view
}

}  // namespace
}  // namespace rollagram::overlays
