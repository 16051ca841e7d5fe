#include "capture/single_shot_capture.h"

#include <gtest/gtest.h>

#include "capture/fake_world.h"

namespace rollagram::capture {
namespace {

using platform::PlatformError;
using testing::FakeWorld;
using testing::rowAt;
using testing::scrollableWindow;

struct OneShotTest : ::testing::Test {
  FakeWorld world;
  SingleShotCapture capture{world.platform, world.scheduler};
  std::vector<CaptureOutcome> outcomes;

  SingleShotCapture::Completion collect() {
    return [this](CaptureOutcome outcome) {
      EXPECT_TRUE(world.scheduler.isMainThread());
      outcomes.push_back(std::move(outcome));
    };
  }
};

TEST_F(OneShotTest, RegionAtScaleTwoIsCapturedAtTwiceItsPointSize) {
  world.desktop.setScaleFactor(2.0);  // the 1920×1080 screen is 960×540 points
  world.desktop.addWindow(scrollableWindow(QRect(0, 0, 1920, 1080), 4000));
  capture.captureRegion(QRectF(10, 40, 300, 200), collect());
  EXPECT_TRUE(outcomes.empty()) << "completions never run inside the call";
  world.scheduler.runPending();
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_TRUE(outcomes[0].ok());
  EXPECT_EQ(outcomes[0].image.size(), QSize(600, 400));
  // Top-left pixel row: (540 − 40 − 200) × 2 = 600.
  EXPECT_EQ(rowAt(outcomes[0].image, 0, 0), 600);
  EXPECT_EQ(world.desktop.grabCount(), 1);
}

TEST_F(OneShotTest, WindowCaptureShowsTheWholeWindowEvenWhenCovered) {
  const auto id = world.desktop.addWindow(scrollableWindow(QRect(100, 100, 500, 300), 4000));
  platform::fake::WindowSpec cover;
  cover.bounds = QRect(0, 0, 400, 300);
  world.desktop.addWindow(cover);
  capture.captureWindow(id, collect());
  world.scheduler.runPending();
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_TRUE(outcomes[0].ok());
  EXPECT_EQ(outcomes[0].image.size(), QSize(500, 300));
  EXPECT_EQ(rowAt(outcomes[0].image, 10, 10), 10);
}

TEST_F(OneShotTest, Failures) {
  struct Case {
    const char* name;
    std::function<void(FakeWorld&, SingleShotCapture&, SingleShotCapture::Completion)> run;
    std::optional<CaptureError> error;
    PlatformError::Kind platformKind = PlatformError::Kind::failed;
  };
  const Case cases[] = {
      {"minimised window",
       [](FakeWorld& w, SingleShotCapture& c, auto done) {
         const auto id = w.desktop.addWindow(scrollableWindow(QRect(0, 0, 100, 100), 500));
         w.desktop.setWindowOnScreen(id, false);
         c.captureWindow(id, done);
       },
       CaptureError::noWindow},
      {"unknown window", [](FakeWorld&, SingleShotCapture& c, auto done) { c.captureWindow(0xdead, done); },
       CaptureError::noWindow},
      {"no display",
       [](FakeWorld& w, SingleShotCapture& c, auto done) {
         w.desktop.setDisplays({});
         w.desktop.setScreenSize(QSize(1920, 1080));
         c.captureRegion(QRectF(0, 0, 100, 100), done);
       },
       CaptureError::noDisplay},
      {"screen capture not possible",
       [](FakeWorld& w, SingleShotCapture& c, auto done) {
         w.desktop.setScreenCapturePermitted(false);
         c.captureRegion(QRectF(0, 0, 100, 100), done);
       },
       std::nullopt, PlatformError::Kind::unavailable},
  };
  for (const auto& c : cases) {
    FakeWorld world;
    SingleShotCapture capture(world.platform, world.scheduler);
    std::vector<CaptureOutcome> got;
    c.run(world, capture, [&got](CaptureOutcome o) { got.push_back(std::move(o)); });
    world.scheduler.runPending();
    ASSERT_EQ(got.size(), 1u) << c.name;
    ASSERT_TRUE(got[0].failure) << c.name;
    EXPECT_EQ(got[0].failure->captureError, c.error) << c.name;
    if (!c.error) {
      EXPECT_EQ(got[0].failure->platformError.kind, c.platformKind) << c.name;
    }
    EXPECT_TRUE(world.desktop.streams().empty()) << c.name;
  }
}

TEST_F(OneShotTest, WithoutDirectGrabsTheFirstStreamFrameIsKeptAndTheStreamStopped) {
  world.desktop.setGrabberAvailable(false);
  world.desktop.addWindow(scrollableWindow(QRect(0, 0, 1920, 1080), 4000));
  capture.captureRegion(QRectF(0, 1080 - 300, 200, 100), collect());
  world.scheduler.runPending();
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_TRUE(outcomes[0].ok());
  EXPECT_EQ(outcomes[0].image.size(), QSize(200, 100));
  EXPECT_EQ(rowAt(outcomes[0].image, 0, 0), 200);
  ASSERT_EQ(world.desktop.streams().size(), 1u);
  EXPECT_FALSE(world.desktop.streams()[0].running);
  world.scheduler.advance(5);
  EXPECT_EQ(outcomes.size(), 1u);
}

TEST_F(OneShotTest, WindowFallbackUsesTheWindowsOnScreenArea) {
  world.desktop.setGrabberAvailable(false);
  const auto id = world.desktop.addWindow(scrollableWindow(QRect(1800, 100, 400, 200), 4000));
  capture.captureWindow(id, collect());
  world.scheduler.runPending();
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_TRUE(outcomes[0].ok());
  EXPECT_EQ(outcomes[0].image.size(), QSize(120, 200));
  EXPECT_EQ(world.desktop.streams()[0].region, QRect(1800, 100, 120, 200));
}

TEST_F(OneShotTest, StreamFallbackTimesOutAfterTwoSecondsAndStopsTheStream) {
  world.desktop.setGrabberAvailable(false);
  world.desktop.setStreamsPaused(true);
  capture.captureRegion(QRectF(0, 0, 100, 100), collect());
  world.scheduler.advance(1.99);
  EXPECT_TRUE(outcomes.empty());
  EXPECT_TRUE(world.desktop.streams()[0].running);
  world.scheduler.advance(0.02);
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_TRUE(outcomes[0].failure);
  EXPECT_TRUE(outcomes[0].failure->is(CaptureError::timeout));
  EXPECT_FALSE(world.desktop.streams()[0].running);
}

TEST_F(OneShotTest, StreamFallbackPassesOnStartAndStreamErrors) {
  world.desktop.setGrabberAvailable(false);
  world.desktop.setNextStreamStartError(PlatformError{PlatformError::Kind::failed, "X11", 2, "cannot start"});
  capture.captureRegion(QRectF(0, 0, 100, 100), collect());
  world.scheduler.runPending();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].failure->platformError.message, QStringLiteral("cannot start"));

  world.desktop.setStreamsPaused(true);
  capture.captureRegion(QRectF(0, 0, 100, 100), collect());
  world.scheduler.runPending();
  world.desktop.failRunningStreams(PlatformError{PlatformError::Kind::connectionLost, "X11", 3, "lost"});
  world.scheduler.advance(3);
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[1].failure->platformError.kind, PlatformError::Kind::connectionLost);
}

}  // namespace
}  // namespace rollagram::capture
