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

TEST_F(InjectorTest, WheelBurstIsThreeStepsOfAHundredPixels200msApart) {
  world.desktop.setScaleFactor(2.0);
  const auto id = world.desktop.addWindow(scrollableWindow(QRect(0, 0, 1000, 800), 5000));
  core::Log::Capture log;
  injector.injectScrollWheel(QPointF(150, 120), done());
  world.scheduler.advance(1.0);
  expectEvents(
      {{0.0, InjectedEvent::Kind::wheel}, {0.2, InjectedEvent::Kind::wheel}, {0.4, InjectedEvent::Kind::wheel}});
  for (const auto& event : world.desktop.injectedEvents()) {
    EXPECT_EQ(event.location, QPoint(300, 240));  // points → pixels
    EXPECT_EQ(event.deltaYPixels, -100.0);
  }
  ASSERT_EQ(doneAt.size(), 1u);
  EXPECT_NEAR(doneAt[0], 0.4, 1e-9);
  EXPECT_EQ(world.desktop.scrollOffset(id), 300);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(InjectorTest, AWheelEventThatCannotBePostedIsLoggedAndTheBurstKeepsItsTiming) {
  world.desktop.failWheelPosts({1});
  core::Log::Capture log;
  injector.injectScrollWheel(QPointF(10, 10), done());
  world.scheduler.advance(1.0);
  expectEvents({{0.0, InjectedEvent::Kind::wheel}, {0.4, InjectedEvent::Kind::wheel}});
  EXPECT_EQ(log.texts(), std::vector<std::string>{"[rollagram] scrollEvent: CGEvent creation FAILED"});
  ASSERT_EQ(doneAt.size(), 1u);
  EXPECT_NEAR(doneAt[0], 0.4, 1e-9);
}

TEST_F(InjectorTest, PageDownIsHeld20ms) {
  const auto id = world.desktop.addWindow(scrollableWindow(QRect(0, 0, 1000, 800), 5000));
  core::Log::Capture log;
  injector.injectPageDown(done());
  world.scheduler.advance(1.0);
  expectEvents({{0.0, InjectedEvent::Kind::key, keycode::kPageDown, true},
                {0.02, InjectedEvent::Kind::key, keycode::kPageDown, false}});
  EXPECT_EQ(log.texts(), std::vector<std::string>{"[rollagram] PageDown sent (pid=0)"});
  EXPECT_NEAR(doneAt.at(0), 0.02, 1e-9);
  EXPECT_EQ(world.desktop.scrollOffset(id), 800 - 40);
}

TEST_F(InjectorTest, ArrowDownRunPressesBackToBackAndSummarises) {
  injector.setTargetPid(4242);
  core::Log::Capture log;
  injector.injectArrowDown(3, done());
  world.scheduler.advance(1.0);
  std::vector<Expected> expected;
  for (int i = 0; i < 3; ++i) {
    expected.push_back({0.015 * i, InjectedEvent::Kind::key, keycode::kDownArrow, true});
    expected.push_back({0.015 * (i + 1), InjectedEvent::Kind::key, keycode::kDownArrow, false});
  }
  expectEvents(expected);
  EXPECT_EQ(log.texts(), (std::vector<std::string>{
                             "[rollagram] ArrowDown[0] sent (pid=4242)",
                             "[rollagram] ArrowDown[1] sent (pid=4242)",
                             "[rollagram] ArrowDown[2] sent (pid=4242)",
                             "[rollagram] injectArrowDown ×3 sent (pid=4242)",
                         }));
  EXPECT_NEAR(doneAt.at(0), 0.045, 1e-9);
}

TEST_F(InjectorTest, KeysThatCannotBePostedAreSkippedSilently) {
  struct Case {
    const char* name;
    std::function<void(ScrollInjector&, ScrollInjector::Completion)> run;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"arrow down ×0",
       [](ScrollInjector& i, auto d) { i.injectArrowDown(0, d); },
       {"[rollagram] injectArrowDown ×0 sent (pid=0)"}},
      {"arrow down ×20 unmappable",
       [](ScrollInjector& i, auto d) { i.injectArrowDown(20, d); },
       {"[rollagram] injectArrowDown ×20 sent (pid=0)"}},
      {"page down unmappable", [](ScrollInjector& i, auto d) { i.injectPageDown(d); }, {}},
  };
  for (const auto& c : cases) {
    FakeWorld world;
    world.desktop.setUnmappableKeys({keycode::kDownArrow, keycode::kPageDown});
    ScrollInjector injector(world.platform, world.scheduler);
    core::Log::Capture log;
    int completions = 0;
    c.run(injector, [&completions] { ++completions; });
    EXPECT_EQ(completions, 0) << c.name << ": completions run on the main queue, not inside the call";
    world.scheduler.advance(1.0);
    EXPECT_EQ(completions, 1) << c.name;
    EXPECT_TRUE(world.desktop.injectedEvents().empty()) << c.name;
    EXPECT_EQ(log.texts(), c.lines) << c.name;
  }
}

TEST_F(InjectorTest, ScrollToTopIsHomeThenTwentyPageUpsAndCompletesOnceAfter1100ms) {
  const auto id = world.desktop.addWindow(scrollableWindow(QRect(0, 0, 1000, 800), 50000));
  world.desktop.setScrollOffset(id, 30000);
  core::Log::Capture log;
  injector.scrollToTop(done());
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
  injector.scrollToTop(done());
  world.scheduler.advance(5);
  ASSERT_EQ(doneAt.size(), 1u);
  EXPECT_NEAR(doneAt[0], 1.1, 1e-9);
  EXPECT_TRUE(world.desktop.injectedEvents().empty());
}

TEST_F(InjectorTest, SequencesOutliveTheInjector) {
  auto shortLived = std::make_unique<ScrollInjector>(world.platform, world.scheduler);
  shortLived->injectArrowDown(2, done());
  shortLived.reset();
  world.scheduler.advance(1.0);
  EXPECT_EQ(world.desktop.injectedEvents().size(), 4u);
  EXPECT_EQ(doneAt.size(), 1u);
}

}  // namespace
}  // namespace rollagram::capture
