#include <gtest/gtest.h>

#include "capture/fake_world.h"
#include "platform/input_injector.h"

namespace rollagram::testing {
namespace {

using platform::ScrollEvent;
using platform::fake::InjectedEvent;
namespace keycode = platform::keycode;

const QRect kWindow(100, 200, 600, 400);

TEST(FakeDesktopInput, WheelClicksScrollTheWindowUnderTheLocationAndClampAtTheBottom) {
  FakeWorld world;
  auto spec = scrollableWindow(kWindow, 1000);
  spec.scrollable->pixelsPerWheelClick = 37;
  const auto id = world.desktop.addWindow(spec);
  auto& injector = world.platform.inputInjector();

  ASSERT_TRUE(injector.postWheel(QPoint(300, 300), -100));
  EXPECT_EQ(world.desktop.scrollOffset(id), 37);
  EXPECT_EQ(world.desktop.pointer(), QPoint(300, 300));     // the pointer moves to the event first
  ASSERT_TRUE(injector.postWheel(QPoint(300, 300), -250));  // 2.5 clicks round to 3
  EXPECT_EQ(world.desktop.scrollOffset(id), 37 * 4);
  ASSERT_TRUE(injector.postWheel(QPoint(300, 300), 100));  // up
  EXPECT_EQ(world.desktop.scrollOffset(id), 37 * 3);
  ASSERT_TRUE(injector.postWheel(QPoint(50, 50), -100));  // outside the window: nothing scrolls
  EXPECT_EQ(world.desktop.scrollOffset(id), 37 * 3);

  for (int i = 0; i < 40; ++i) injector.postWheel(QPoint(300, 300), -100);
  EXPECT_EQ(world.desktop.scrollOffset(id), 600);  // 1000 rows of content in a 400-row viewport
  EXPECT_EQ(world.desktop.bottomOffset(id), 600);
}

TEST(FakeDesktopInput, AWindowThatIgnoresTheWheelStaysPutButListenersStillSeeTheEvents) {
  FakeWorld world;
  auto spec = scrollableWindow(kWindow, 1000);
  spec.scrollable->ignoresWheel = true;
  const auto id = world.desktop.addWindow(spec);
  auto listener = world.platform.createScrollListener();
  std::vector<ScrollEvent> seen;
  ASSERT_TRUE(listener->start([&](const ScrollEvent& e) { seen.push_back(e); }));

  world.platform.inputInjector().postWheel(QPoint(300, 300), -200);
  EXPECT_TRUE(seen.empty()) << "events reach listeners through the main queue";
  world.scheduler.runPending();
  EXPECT_EQ(world.desktop.scrollOffset(id), 0);
  ASSERT_EQ(seen.size(), 2u);  // one event per click, as the X11 listener reports them
  EXPECT_EQ(seen[0].pixelDeltaY, -100);
  EXPECT_EQ(seen[0].lineDeltaY, -1);
}

TEST(FakeDesktopInput, KeysMoveTheFocusedWindow) {
  struct Case {
    const char* name;
    int startOffset;
    std::uint16_t key;
    int expectedOffset;
  };
  // Viewport 400 rows, content 2000 rows (bottom 1600), page = 400 − 40, arrow step 40.
  const Case cases[] = {
      {"page down", 0, keycode::kPageDown, 360},
      {"page up", 500, keycode::kPageUp, 140},
      {"arrow down", 0, keycode::kDownArrow, 40},
      {"arrow up", 20, keycode::kUpArrow, 0},
      {"home", 900, keycode::kHome, 0},
      {"end", 0, keycode::kEnd, 1600},
      {"page down at the bottom", 1500, keycode::kPageDown, 1600},
  };
  for (const auto& c : cases) {
    FakeWorld world;
    const auto id = world.desktop.addWindow(scrollableWindow(kWindow, 2000));
    world.desktop.setScrollOffset(id, c.startOffset);
    ASSERT_TRUE(world.platform.inputInjector().postKey(c.key, true)) << c.name;
    EXPECT_TRUE(world.platform.inputInjector().postKey(c.key, false)) << c.name;
    EXPECT_EQ(world.desktop.scrollOffset(id), c.expectedOffset) << c.name;
  }
}

TEST(FakeDesktopInput, KeysGoToTheFocusedWindowOnlyAndUnmappableKeysPostNothing) {
  FakeWorld world;
  const auto back = world.desktop.addWindow(scrollableWindow(kWindow, 2000));
  const auto front = world.desktop.addWindow(scrollableWindow(QRect(800, 200, 400, 400), 2000));
  world.desktop.setFocusedWindow(back);
  world.desktop.setUnmappableKeys({keycode::kEnd});
  auto& injector = world.platform.inputInjector();

  EXPECT_TRUE(injector.postKey(keycode::kDownArrow, true));
  EXPECT_FALSE(injector.postKey(keycode::kEnd, true));
  EXPECT_EQ(world.desktop.scrollOffset(back), 40);
  EXPECT_EQ(world.desktop.scrollOffset(front), 0);
  const auto events = world.desktop.injectedEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, InjectedEvent::Kind::key);
  EXPECT_EQ(events[0].keyCode, keycode::kDownArrow);
  EXPECT_TRUE(events[0].isDown);

  world.desktop.setInjectionAvailable(false);
  EXPECT_FALSE(injector.postWheel(QPoint(300, 300), -100));
  EXPECT_FALSE(world.platform.permissions().canInjectInput());
}

TEST(FakeDesktopRendering, HeaderStaysFixedWhileTheContentMovesBelowIt) {
  FakeWorld world;
  const auto id = world.desktop.addWindow(scrollableWindow(kWindow, 3000, 0, 50));
  world.desktop.setScrollOffset(id, 700);
  const QImage image = world.desktop.renderRegion(kWindow);
  ASSERT_EQ(image.size(), kWindow.size());
  EXPECT_EQ(image.pixel(10, 0), qRgb(200, 30, 30));
  EXPECT_EQ(image.pixel(10, 49), qRgb(200, 30, 30));
  EXPECT_EQ(rowAt(image, 10, 50), 700);
  EXPECT_EQ(rowAt(image, 10, 399), 700 + 349);
  EXPECT_EQ(world.desktop.viewportHeight(id), 350);
  EXPECT_EQ(world.desktop.bottomOffset(id), 3000 - 350);
}

TEST(FakeDesktopRendering, FrontWindowsCoverBackOnesButAWindowGrabShowsItsOwnContents) {
  FakeWorld world;
  const auto back = world.desktop.addWindow(scrollableWindow(kWindow, 3000));
  platform::fake::WindowSpec cover;
  cover.bounds = QRect(100, 200, 300, 100);
  cover.fill = QColor(0, 255, 0);
  const auto front = world.desktop.addWindow(cover);

  const QImage screen = world.desktop.renderRegion(QRect(0, 0, 1920, 1080));
  EXPECT_EQ(screen.pixel(150, 250), qRgb(0, 255, 0));
  EXPECT_EQ(rowAt(screen, 500, 250), 50);
  EXPECT_EQ(screen.pixel(5, 5), world.desktop.background().rgb());

  auto grab = world.platform.screenGrabber().grabWindow(back);
  ASSERT_TRUE(grab.ok());
  EXPECT_EQ(rowAt(grab.image, 50, 50), 50);

  world.desktop.setWindowOnScreen(front, false);
  EXPECT_EQ(rowAt(world.desktop.renderRegion(QRect(0, 0, 1920, 1080)), 150, 250), 50);
  auto hidden = world.platform.screenGrabber().grabWindow(front);
  ASSERT_TRUE(hidden.error);
  EXPECT_EQ(hidden.error->kind, platform::PlatformError::Kind::noWindow);
}

TEST(FakeDesktopRendering, TheRegionOutsideTheScreenIsBlack) {
  FakeWorld world;
  world.desktop.addWindow(scrollableWindow(QRect(1800, 1000, 120, 80), 3000));
  auto grab = world.platform.screenGrabber().grabRegion(QRect(1900, 1060, 40, 40));
  ASSERT_TRUE(grab.ok());
  EXPECT_EQ(rowAt(grab.image, 5, 5), 65);
  EXPECT_EQ(grab.image.pixel(25, 5), qRgb(0, 0, 0));
  EXPECT_EQ(grab.image.pixel(5, 25), qRgb(0, 0, 0));
}

TEST(FakeDesktopWindows, WindowsAreListedFrontToBackWithTheirProcessAndIdentifier) {
  FakeWorld world;
  auto first = scrollableWindow(kWindow, 100, 11);
  const auto a = world.desktop.addWindow(first);
  platform::fake::WindowSpec dock;
  dock.bounds = QRect(0, 1040, 1920, 40);
  dock.layer = 2;
  dock.pid = 12;
  dock.identifier = QStringLiteral("panel");
  const auto b = world.desktop.addWindow(dock);
  world.desktop.setWindowOnScreen(a, false);

  auto& ws = world.platform.windowSystem();
  ASSERT_EQ(ws.windows(false).size(), 2u);
  EXPECT_EQ(ws.windows(false)[0].id, b);
  ASSERT_EQ(ws.windows(true).size(), 1u);
  EXPECT_EQ(ws.windows(true)[0].layer, 2);
  EXPECT_EQ(ws.identifierOfProcess(11), QStringLiteral("reader"));
  world.desktop.setProcessIdentifier(11, QStringLiteral("com.Google.CHROME"));
  EXPECT_EQ(ws.identifierOfProcess(11), QStringLiteral("com.Google.CHROME"));
  EXPECT_FALSE(ws.identifierOfProcess(99).has_value());

  world.desktop.raiseWindow(a);
  EXPECT_EQ(ws.windows(false)[0].id, a);
  ws.warpPointer(QPoint(4, 5));
  EXPECT_EQ(ws.pointerLocation(), QPoint(4, 5));
  EXPECT_EQ(world.desktop.warpCount(), 1);
}

TEST(FakeDesktopAccessibility, APublishedTreeReportsTheLiveScrollPosition) {
  FakeWorld world;
  const auto id = world.desktop.addWindow(scrollableWindow(kWindow, 1400, 55, 100));  // viewport 300, bottom 1100
  auto area = world.platform.publishAccessibility(id);
  ASSERT_TRUE(area);
  auto& accessibility = world.platform.fakeAccessibility();
  accessibility.setTrusted(true);
  const auto windows = accessibility.applicationWindows(55);
  ASSERT_EQ(windows.size(), 1u);
  ASSERT_EQ(windows[0]->children().size(), 1u);
  EXPECT_EQ(area->position(), QPointF(100, 300));
  EXPECT_EQ(area->size(), QSizeF(600, 300));
  EXPECT_EQ(area->contents()->size(), QSizeF(600, 1400));
  world.desktop.setScrollOffset(id, 550);
  EXPECT_EQ(area->verticalScrollBar()->value(), 0.5);
  EXPECT_EQ(area->contents()->position(), QPointF(100, 300 - 550));
  accessibility.setTrusted(false);
  EXPECT_TRUE(accessibility.applicationWindows(55).empty());
}

TEST(FakeDesktopListener, StoppedListenersDropQueuedEventsAndUserWheelIsNotRecordedAsInjected) {
  FakeWorld world;
  world.desktop.addWindow(scrollableWindow(kWindow, 3000));
  auto listener = world.platform.createScrollListener();
  int seen = 0;
  ASSERT_TRUE(listener->start([&](const ScrollEvent&) { ++seen; }));
  EXPECT_FALSE(listener->start([](const ScrollEvent&) {}));

  world.desktop.userWheel(QPoint(300, 300), -100);
  world.scheduler.runPending();
  EXPECT_EQ(seen, 1);
  EXPECT_TRUE(world.desktop.injectedEvents().empty());

  world.desktop.emitScrollEvent(ScrollEvent{0, -3});
  listener->stop();
  world.scheduler.runPending();
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(world.desktop.listenerCount(), 0);

  world.desktop.setInputMonitoringAvailable(false);
  auto other = world.platform.createScrollListener();
  EXPECT_FALSE(other->start([](const ScrollEvent&) {}));
  EXPECT_FALSE(other->isRunning());
}

}  // namespace
}  // namespace rollagram::testing
