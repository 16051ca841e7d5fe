#include "capture/scroll_injector.h"

#include <gtest/gtest.h>

#include "capture/fake_world.h"
#include "core/log.h"

namespace rollagram::capture {
namespace {

using platform::fake::InjectedEvent;
using testing::FakeWorld;
using testing::scrollableWindow;
namespace keycode = platform::keycode;

// An event as the test expects it: time after the call, and what was posted.
struct Expected {
  double after;
  InjectedEvent::Kind kind;
  std::uint16_t key = 0;
  bool isDown = false;
};

struct InjectorTest : ::testing::Test {
  FakeWorld world;
  ScrollInjector injector{world.platform, world.scheduler};
  double t0 = world.scheduler.now();
  std::vector<double> doneAt;

  ScrollInjector::Completion done() {
    return [this] {
      EXPECT_TRUE(world.scheduler.isMainThread());
      doneAt.push_back(world.scheduler.now() - t0);
    };
  }

  void expectEvents(const std::vector<Expected>& expected) {
    const auto events = world.desktop.injectedEvents();
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_NEAR(events[i].time - t0, expected[i].after, 1e-9) << "event " << i;
      EXPECT_EQ(events[i].kind, expected[i].kind) << "event " << i;
      EXPECT_EQ(events[i].keyCode, expected[i].key) << "event " << i;
      EXPECT_EQ(events[i].isDown, expected[i].isDown) << "event " << i;
    }
  }
};

TEST_F(InjectorTest, WheelStepsAreClicksOfAHundredPixels30msApartEitherWay) {
  world.desktop.setScaleFactor(2.0);
  const auto id = world.desktop.addWindow(scrollableWindow(QRect(0, 0, 1000, 800), 5000));
  core::Log::Capture log;
  injector.injectStep({ScrollMode::scrollWheel, 3, false}, QPointF(150, 120), done());
  world.scheduler.advance(1.0);
  expectEvents(
      {{0.0, InjectedEvent::Kind::wheel}, {0.03, InjectedEvent::Kind::wheel}, {0.06, InjectedEvent::Kind::wheel}});
  for (const auto& event : world.desktop.injectedEvents()) {
    EXPECT_EQ(event.location, QPoint(300, 240));  // points → pixels
    EXPECT_EQ(event.deltaYPixels, -100.0);
  }
  ASSERT_EQ(doneAt.size(), 1u);
  EXPECT_NEAR(doneAt[0], 0.06, 1e-9);
  EXPECT_EQ(world.desktop.scrollOffset(id), 300);
  EXPECT_TRUE(log.lines().empty());
  // Backwards: the same clicks upwards.
  injector.injectStep({ScrollMode::scrollWheel, 2, true}, QPointF(150, 120));
  world.scheduler.advance(1.0);
  EXPECT_EQ(world.desktop.injectedEvents().back().deltaYPixels, 100.0);
  EXPECT_EQ(world.desktop.scrollOffset(id), 100);
}

TEST_F(InjectorTest, AWheelEventThatCannotBePostedIsLoggedAndTheStepKeepsItsTiming) {
  world.desktop.failWheelPosts({1});
  core::Log::Capture log;
  injector.injectStep({ScrollMode::scrollWheel, 3, false}, QPointF(10, 10), done());
  world.scheduler.advance(1.0);
  expectEvents({{0.0, InjectedEvent::Kind::wheel}, {0.06, InjectedEvent::Kind::wheel}});
  EXPECT_EQ(log.texts(), std::vector<std::string>{"[rollagram] scrollEvent: CGEvent creation FAILED"});
  ASSERT_EQ(doneAt.size(), 1u);
  EXPECT_NEAR(doneAt[0], 0.06, 1e-9);
}

// Key steps press their key `amount` times, each held 15 ms, back to back: Page Down / Page Up,
// Down / Up Arrow.
TEST_F(InjectorTest, KeyStepsPressTheirKeyBackToBackAndSayWhatWasSent) {
  struct Case {
    ScrollStep step;
    std::uint16_t key;
    const char* line;
  };
  const Case cases[] = {
      {{ScrollMode::pageDown, 1, false}, keycode::kPageDown, "[rollagram] PageDown sent (pid=4242)"},
      {{ScrollMode::pageDown, 2, true}, keycode::kPageUp, "[rollagram] PageUp sent (pid=4242)"},
      {{ScrollMode::arrowDown, 3, false}, keycode::kDownArrow, "[rollagram] ArrowDown sent (pid=4242)"},
      {{ScrollMode::arrowDown, 1, true}, keycode::kUpArrow, "[rollagram] ArrowUp sent (pid=4242)"},
  };
  for (const Case& c : cases) {
    FakeWorld fresh;
    ScrollInjector keys(fresh.platform, fresh.scheduler);
    keys.setTargetPid(4242);
    core::Log::Capture log;
    double doneTime = -1;
    const double t0 = fresh.scheduler.now();
    keys.injectStep(c.step, QPointF(10, 10), [&] { doneTime = fresh.scheduler.now() - t0; });
    fresh.scheduler.advance(1.0);
    const auto events = fresh.desktop.injectedEvents();
    ASSERT_EQ(events.size(), std::size_t(2 * c.step.amount)) << c.line;
    for (int i = 0; i < c.step.amount; ++i) {
      EXPECT_EQ(events[std::size_t(2 * i)].keyCode, c.key);
      EXPECT_TRUE(events[std::size_t(2 * i)].isDown);
      EXPECT_NEAR(events[std::size_t(2 * i)].time - t0, 0.015 * i, 1e-9);
      EXPECT_FALSE(events[std::size_t(2 * i + 1)].isDown);
      EXPECT_NEAR(events[std::size_t(2 * i + 1)].time - t0, 0.015 * (i + 1), 1e-9);
    }
    EXPECT_EQ(log.texts(), std::vector<std::string>{c.line});
    EXPECT_NEAR(doneTime, 0.015 * c.step.amount, 1e-9) << c.line;
  }
}

TEST_F(InjectorTest, KeysThatCannotBePostedEndTheStepAtOnce) {
  for (const ScrollStep step :
       {ScrollStep{ScrollMode::arrowDown, 20, false}, ScrollStep{ScrollMode::pageDown, 1, false}}) {
    FakeWorld world;
    world.desktop.setUnmappableKeys({keycode::kDownArrow, keycode::kPageDown});
    ScrollInjector injector(world.platform, world.scheduler);
    core::Log::Capture log;
    int completions = 0;
    injector.injectStep(step, QPointF(10, 10), [&completions] { ++completions; });
    EXPECT_EQ(completions, 0) << "completions run on the main queue, not inside the call";
    world.scheduler.advance(1.0);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(world.desktop.injectedEvents().empty());
    EXPECT_TRUE(log.texts().empty());
  }
}

TEST_F(InjectorTest, ScrollToTopIsHomeThenTwentyPageUpsAndCompletesOnceAfter1100ms) {
  const auto id = world.desktop.addWindow(scrollableWindow(QRect(0, 0, 1000, 800), 50000));
  world.desktop.setScrollOffset(id, 30000);
  core::Log::Capture log;
  injector.scrollToTop(QPointF(500, 400), done());
  world.scheduler.advance(1.099);
  EXPECT_TRUE(doneAt.empty());
  world.scheduler.advance(5);
  ASSERT_EQ(doneAt.size(), 1u);
  EXPECT_NEAR(doneAt[0], 1.1, 1e-9);

  std::vector<Expected> expected{{0, InjectedEvent::Kind::key, keycode::kHome, true},
                                 {0, InjectedEvent::Kind::key, keycode::kHome, false}};
  for (int i = 0; i < 20; ++i) {
    expected.push_back({0.1 + 0.03 * i, InjectedEvent::Kind::key, keycode::kPageUp, true});
    expected.push_back({0.1 + 0.03 * i, InjectedEvent::Kind::key, keycode::kPageUp, false});
  }
  expectEvents(expected);
  EXPECT_EQ(world.desktop.scrollOffset(id), 0);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(InjectorTest, ScrollToTopCompletesOnTimeEvenWhenNoKeyCanBePosted) {
  world.desktop.setInjectionAvailable(false);
  injector.scrollToTop(QPointF(500, 400), done());
  world.scheduler.advance(5);
  ASSERT_EQ(doneAt.size(), 1u);
  EXPECT_NEAR(doneAt[0], 1.1, 1e-9);
  EXPECT_TRUE(world.desktop.injectedEvents().empty());
}

// Keys reach the focused window: the window under the region gets the focus before the first
// key and gives it back after the last, whoever had it (the selection overlay, another window).
TEST_F(InjectorTest, ScrollToTopFocusesTheWindowUnderThePointAndGivesTheFocusBack) {
  const auto target = world.desktop.addWindow(scrollableWindow(QRect(0, 0, 1000, 800), 50000, 4242));
  world.desktop.setScrollOffset(target, 30000);
  const auto other = world.desktop.addWindow(scrollableWindow(QRect(1200, 0, 300, 300), 5000, 5151));
  world.desktop.setFocusedWindow(other);
  std::optional<platform::WindowId> focusAtFirstKey;
  injector.scrollToTop(QPointF(500, 400), done());
  for (int i = 0; i < 200 && !focusAtFirstKey; ++i) {
    world.scheduler.advance(0.01);
    if (!world.desktop.injectedEvents().empty()) focusAtFirstKey = world.desktop.focusedWindow();
  }
  EXPECT_EQ(focusAtFirstKey, target);
  world.scheduler.advance(5);
  EXPECT_EQ(doneAt.size(), 1u);
  EXPECT_EQ(world.desktop.scrollOffset(target), 0);
  EXPECT_EQ(world.desktop.scrollOffset(other), 0);
  EXPECT_EQ(world.desktop.focusedWindow(), other);
}

TEST_F(InjectorTest, SequencesOutliveTheInjector) {
  auto shortLived = std::make_unique<ScrollInjector>(world.platform, world.scheduler);
  shortLived->injectStep({ScrollMode::arrowDown, 2, false}, QPointF(10, 10), done());
  shortLived.reset();
  world.scheduler.advance(1.0);
  EXPECT_EQ(world.desktop.injectedEvents().size(), 4u);
  EXPECT_EQ(doneAt.size(), 1u);
}

}  // namespace
}  // namespace rollagram::capture
