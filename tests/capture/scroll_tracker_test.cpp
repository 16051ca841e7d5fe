#include "capture/scroll_tracker.h"

#include <gtest/gtest.h>

#include "capture/fake_world.h"
#include "capture/scroll_injector.h"
#include "core/log.h"

namespace rollagram::capture {
namespace {

using platform::ScrollEvent;
using platform::fake::FakeAccessibleElement;
using stitch::TrackMethod;
using testing::FakeWorld;
using testing::scrollableWindow;

using Node = std::shared_ptr<FakeAccessibleElement>;

struct TrackerTest : ::testing::Test {
  FakeWorld world;
  ScrollTracker tracker{world.platform, world.scheduler};
  platform::fake::FakeAccessibility& ax = world.platform.fakeAccessibility();

  // A window holding a scroll area (at depth 2) with a scroll bar and a content element.
  struct App {
    Node window, scrollArea, scrollBar, contents;
  };
  App app(double contentHeight, double viewportHeight, std::optional<double> barValue) {
    App a;
    a.window = FakeAccessibleElement::make(QStringLiteral("AXWindow"));
    auto group = a.window->add(FakeAccessibleElement::make(QStringLiteral("AXGroup")));
    a.scrollArea = group->add(FakeAccessibleElement::make(QStringLiteral("AXScrollArea")));
    a.scrollArea->sizeValue = QSizeF(800, viewportHeight);
    a.scrollArea->positionValue = QPointF(0, 100);
    a.scrollBar = FakeAccessibleElement::make(QStringLiteral("AXScrollBar"));
    a.scrollBar->numberValue = barValue;
    a.scrollArea->scrollBarValue = a.scrollBar;
    a.contents = FakeAccessibleElement::make(QStringLiteral("AXGroup"));
    a.contents->sizeValue = QSizeF(800, contentHeight);
    a.scrollArea->contentsValue = a.contents;
    return a;
  }
};

TEST_F(TrackerTest, WheelEventsAreSummedDownwardPositive) {
  core::Log::Capture log;
  tracker.startTracking(0);
  EXPECT_EQ(tracker.activeMethod(), TrackMethod::cgEvent);
  EXPECT_TRUE(log.contains("[rollagram] ScrollTracker: CGEvent fallback (AX unavailable)"));
  EXPECT_FALSE(log.containsPrefix("[rollagram] ScrollTracker: AX returned"));  // not trusted: no attempt

  struct Case {
    const char* name;
    ScrollEvent event;
    double change;
  };
  const Case cases[] = {
      {"pixel delta −100", {-100, -1}, 100},
      {"line delta only: ×10", {0, -3}, 30},
      {"upward", {100, 1}, -100},
      {"smooth fraction", {-12.5, -0.125}, 12.5},
  };
  for (const auto& c : cases) {
    const double before = tracker.currentScrollY().first;
    world.desktop.emitScrollEvent(c.event);
    EXPECT_EQ(tracker.currentScrollY().first, before) << c.name << ": events arrive through the main queue";
    world.scheduler.runPending();
    const auto [y, method] = tracker.currentScrollY();
    EXPECT_DOUBLE_EQ(y - before, c.change) << c.name;
    EXPECT_EQ(method, TrackMethod::cgEvent);
  }
}

TEST_F(TrackerTest, InjectedBurstsAndTheUsersWheelAreBothCounted) {
  world.desktop.addWindow(scrollableWindow(QRect(0, 0, 800, 600), 5000));
  ScrollInjector injector(world.platform, world.scheduler);
  tracker.startTracking(0);
  injector.injectStep({ScrollMode::scrollWheel, 3, false}, QPointF(400, 300));
  world.scheduler.advance(1);
  EXPECT_DOUBLE_EQ(tracker.currentScrollY().first, 300);
  world.desktop.userWheel(QPoint(400, 300), 100);
  world.scheduler.runPending();
  EXPECT_DOUBLE_EQ(tracker.peekScrollY(), 200);
}

TEST_F(TrackerTest, ASecondStartWhileTrackingChangesNothing) {
  tracker.startTracking(111);
  world.desktop.emitScrollEvent({-100, -1});
  world.scheduler.runPending();
  tracker.startTracking(222);
  EXPECT_EQ(tracker.targetPid(), 111);
  EXPECT_DOUBLE_EQ(tracker.currentScrollY().first, 100);
}

TEST_F(TrackerTest, VelocityIsTheChangeBetweenPollsMoreThanAMillisecondApart) {
  tracker.startTracking(0);
  tracker.currentScrollY();
  world.scheduler.advance(0.5);
  world.desktop.emitScrollEvent({-100, -1});
  world.scheduler.runPending();
  tracker.currentScrollY();
  EXPECT_DOUBLE_EQ(tracker.scrollVelocity(), 200);

  world.scheduler.advance(0.0005);
  world.desktop.emitScrollEvent({-100, -1});
  world.scheduler.runPending();
  EXPECT_DOUBLE_EQ(tracker.currentScrollY().first, 200);
  EXPECT_DOUBLE_EQ(tracker.scrollVelocity(), 200) << "a poll 0.5 ms later leaves the velocity alone";
}

TEST_F(TrackerTest, WithoutAnyMethodThePositionIsZero) {
  world.desktop.setInputMonitoringAvailable(false);
  core::Log::Capture log;
  tracker.startTracking(0);
  EXPECT_EQ(log.texts(), (std::vector<std::string>{
                             "[rollagram] CGEvent tap creation failed — no Input Monitoring permission?",
                             "[rollagram] ScrollTracker: no tracking method available",
                         }));
  world.desktop.emitScrollEvent({-100, -1});
  world.scheduler.runPending();
  EXPECT_EQ(tracker.currentScrollY(), std::make_pair(0.0, TrackMethod::unknown));
}

TEST_F(TrackerTest, StopEndsCountingSaysWhichMethodAndARestartBeginsAtZero) {
  EXPECT_EQ(tracker.currentScrollY(), std::make_pair(0.0, TrackMethod::unknown)) << "not tracking yet";
  tracker.startTracking(0);
  world.desktop.emitScrollEvent({-100, -1});
  world.scheduler.runPending();
  core::Log::Capture log;
  tracker.stopTracking();
  EXPECT_EQ(log.texts(), std::vector<std::string>{"[rollagram] ScrollTracker stopped (was using CGEvent)"});
  EXPECT_EQ(world.desktop.listenerCount(), 0);
  EXPECT_EQ(tracker.currentScrollY(), std::make_pair(0.0, TrackMethod::unknown));
  EXPECT_EQ(tracker.activeMethod(), TrackMethod::cgEvent) << "stop keeps the method";

  tracker.startTracking(0);
  EXPECT_DOUBLE_EQ(tracker.currentScrollY().first, 0);
  tracker.stopTracking();
  tracker.stopTracking();  // also when not tracking
  const auto lines = log.texts();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], "[rollagram] ScrollTracker stopped (was using CGEvent)");
}

TEST_F(TrackerTest, EventsQueuedBeforeStopAreNotCountedAfterARestart) {
  tracker.startTracking(0);
  world.desktop.emitScrollEvent({-100, -1});
  tracker.stopTracking();
  tracker.startTracking(0);
  world.scheduler.runPending();
  EXPECT_DOUBLE_EQ(tracker.currentScrollY().first, 0);
}

// --- accessibility

TEST_F(TrackerTest, ScrollBarValueTimesTheRangeChoosesTheAccessibilityMethod) {
  ax.setTrusted(true);
  auto a = app(3000, 1000, 0.5);
  ax.setApplicationWindows(4242, {a.window});
  core::Log::Capture log;
  tracker.startTracking(4242);
  EXPECT_EQ(tracker.activeMethod(), TrackMethod::ax);
  EXPECT_EQ(tracker.currentScrollY(), std::make_pair(1000.0, TrackMethod::ax));
  EXPECT_TRUE(log.contains("[rollagram] AX cache: content=3000 viewport=1000 range=2000"));
  EXPECT_TRUE(log.contains("[rollagram] ScrollTracker: AX API, initial scrollY=1000.0 range=2000"));
  EXPECT_EQ(world.desktop.listenerCount(), 0);

  a.scrollBar->numberValue = 0.75;
  EXPECT_DOUBLE_EQ(tracker.currentScrollY().first, 1500);
  // A read that fails returns the last good position.
  a.scrollBar->numberValue.reset();
  a.scrollArea->contentsValue.reset();
  EXPECT_EQ(tracker.currentScrollY(), std::make_pair(1500.0, TrackMethod::ax));
}

TEST_F(TrackerTest, WithoutAScrollBarTheContentOffsetIsThePosition) {
  ax.setTrusted(true);
  auto a = app(3000, 1000, std::nullopt);
  a.contents->positionValue = QPointF(0, 100 - 640);
  ax.setApplicationWindows(7, {a.window});
  tracker.startTracking(7);
  EXPECT_EQ(tracker.currentScrollY(), std::make_pair(640.0, TrackMethod::ax));
}

TEST_F(TrackerTest, ContentOfHeightZeroTakesItsFirstChildsHeight) {
  ax.setTrusted(true);
  auto a = app(0, 1000, 0.25);
  auto child = a.contents->add(FakeAccessibleElement::make(QStringLiteral("AXGroup")));
  child->sizeValue = QSizeF(800, 5000);
  ax.setApplicationWindows(7, {a.window});
  tracker.startTracking(7);
  EXPECT_EQ(tracker.currentScrollY(), std::make_pair(1000.0, TrackMethod::ax));
}

TEST_F(TrackerTest, AccessibilityGeometryInPixelsIsConvertedToPoints) {
  world.desktop.setScaleFactor(2.0);
  ax.setTrusted(true);
  auto a = app(6000, 2000, 0.5);  // pixels: 3000 × 1000 points
  ax.setApplicationWindows(7, {a.window});
  tracker.startTracking(7);
  EXPECT_DOUBLE_EQ(tracker.currentScrollY().first, 1000);
}

TEST_F(TrackerTest, FallsBackToEventsWhenAccessibilityGivesNoRange) {
  struct Case {
    const char* name;
    std::int32_t pid;
    double content, viewport;
  };
  const Case cases[] = {
      {"no target process", 0, 3000, 1000},
      {"nothing to scroll", 7, 1000, 1000},
      {"unknown process", 8, 3000, 1000},
  };
  for (const auto& c : cases) {
    FakeWorld world;
    world.platform.fakeAccessibility().setTrusted(true);
    auto a = app(c.content, c.viewport, 0.5);
    world.platform.fakeAccessibility().setApplicationWindows(7, {a.window});
    ScrollTracker tracker(world.platform, world.scheduler);
    core::Log::Capture log;
    tracker.startTracking(c.pid);
    EXPECT_TRUE(log.contains("[rollagram] ScrollTracker: AX returned range=0 or nil, falling back")) << c.name;
    EXPECT_EQ(tracker.activeMethod(), TrackMethod::cgEvent) << c.name;
  }
}

TEST_F(TrackerTest, APublishedApplicationTreeFollowsInjectedScrolling) {
  ax.setTrusted(true);
  const auto id = world.desktop.addWindow(scrollableWindow(QRect(0, 0, 800, 600), 5000, 321, 40));
  auto area = world.platform.publishAccessibility(id);
  ax.setFocusedElement(area);
  ScrollInjector injector(world.platform, world.scheduler);
  tracker.startTracking(321);
  ASSERT_EQ(tracker.activeMethod(), TrackMethod::ax);
  EXPECT_EQ(tracker.viewportHeight(), 560);
  EXPECT_EQ(tracker.viewportY(), 1080 - 40 - 560);
  injector.injectStep({ScrollMode::scrollWheel, 3, false}, QPointF(400, 300));
  world.scheduler.advance(1);
  EXPECT_NEAR(tracker.currentScrollY().first, 300, 1e-9);
  world.desktop.setScrollOffset(id, 4440);  // the bottom: 5000 − 560
  EXPECT_NEAR(tracker.currentScrollY().first, 4440, 1e-9);
}

// A focus chain: the focused element at index 0, its ancestors after it, with roles at given indexes.
Node chain(int length, std::map<int, QString> roles, std::vector<Node>& keep) {
  keep.clear();
  Node top;
  for (int i = length - 1; i >= 0; --i) {
    auto role = roles.count(i) ? roles[i] : QStringLiteral("AXGroup");
    auto node = FakeAccessibleElement::make(role);
    node->positionValue = QPointF(0, 10.0 * i);
    node->sizeValue = QSizeF(500, 50.0 * (i + 1));
    if (top) top->add(node);
    keep.push_back(node);
    top = node;
  }
  return top;  // the focused element
}

TEST_F(TrackerTest, ViewportIsTheInnermostScrollAreaWithinTenElementsElseTheInnermostWebArea) {
  struct Case {
    const char* name;
    int length;
    std::map<int, QString> roles;
    int chosen;  // index of the element the viewport comes from; -1 for none
  };
  const QString web = QStringLiteral("AXWebArea"), area = QStringLiteral("AXScrollArea");
  const Case cases[] = {
      {"web area inside a scroll area 7 up", 12, {{3, web}, {7, area}}, 7},
      {"scroll area 11 up is too far", 14, {{3, web}, {11, area}}, 3},
      {"innermost web area wins", 12, {{2, web}, {5, web}}, 2},
      {"scroll area at the last examined element", 12, {{9, area}}, 9},
      {"chain of 12 without either", 12, {}, -1},
      {"focus is the scroll area", 1, {{0, area}}, 0},
  };
  for (const auto& c : cases) {
    FakeWorld world;
    world.platform.fakeAccessibility().setTrusted(true);
    std::vector<Node> keep;
    world.platform.fakeAccessibility().setFocusedElement(chain(c.length, c.roles, keep));
    ScrollTracker tracker(world.platform, world.scheduler);
    tracker.startTracking(0);
    if (c.chosen < 0) {
      EXPECT_EQ(tracker.viewportY(), 0) << c.name;
      EXPECT_EQ(tracker.viewportHeight(), 0) << c.name;
      continue;
    }
    const int top = 10 * c.chosen, height = 50 * (c.chosen + 1);
    EXPECT_EQ(tracker.viewportHeight(), height) << c.name;
    EXPECT_EQ(tracker.viewportY(), 1080 - top - height) << c.name;
  }
}

TEST_F(TrackerTest, ViewportDetectionLogsItsGeometryAndNeverGoesBelowZero) {
  ax.setTrusted(true);
  auto area = FakeAccessibleElement::make(QStringLiteral("AXScrollArea"));
  area->positionValue = QPointF(0, 100);
  area->sizeValue = QSizeF(800, 600);
  ax.setFocusedElement(area);
  core::Log::Capture log;
  tracker.startTracking(0);
  EXPECT_TRUE(log.contains("[rollagram] AX viewport: pos.y=100 size.h=600 screenH=1080 → viewportY=380 contentH=600"));
  tracker.stopTracking();

  area->sizeValue = QSizeF(800, 1200);  // reaches below the screen
  tracker.startTracking(0);
  EXPECT_EQ(tracker.viewportY(), 0);
  EXPECT_EQ(tracker.viewportHeight(), 1200);
}

TEST_F(TrackerTest, NoFocusedElementLeavesTheViewportUnknown) {
  ax.setTrusted(true);
  tracker.startTracking(0);
  EXPECT_EQ(tracker.viewportY(), 0);
  EXPECT_EQ(tracker.viewportHeight(), 0);
}

}  // namespace
}  // namespace rollagram::capture
