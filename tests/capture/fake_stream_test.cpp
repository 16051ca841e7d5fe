#include <gtest/gtest.h>

#include "capture/fake_world.h"

namespace rollagram::testing {
namespace {

using platform::PlatformError;

struct Received {
  std::vector<QImage> frames;
  std::vector<double> times;
  std::vector<PlatformError> errors;
};

std::optional<PlatformError> startInto(platform::FrameStream& stream, QRect region, int fps, Received& into) {
  return stream.start(
      region, fps,
      [&into](const QImage& image, double time) {
        into.frames.push_back(image);
        into.times.push_back(time);
      },
      [&into](const PlatformError& error) { into.errors.push_back(error); });
}

const QRect kWindow(100, 100, 400, 300);

TEST(FakeFrameStream, DeliversTheFirstFrameAtOnceThenOnlyChangedFramesAtTheRequestedRate) {
  FakeWorld world;
  const auto id = world.desktop.addWindow(scrollableWindow(kWindow, 2000));
  auto stream = world.platform.createFrameStream();
  Received got;
  const double t0 = world.scheduler.now();
  ASSERT_FALSE(startInto(*stream, kWindow, 5, got));
  EXPECT_TRUE(stream->isRunning());
  EXPECT_TRUE(got.frames.empty());

  world.scheduler.runPending();
  ASSERT_EQ(got.frames.size(), 1u);
  EXPECT_EQ(got.frames[0].size(), kWindow.size());
  EXPECT_EQ(got.frames[0].format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_DOUBLE_EQ(got.times[0], t0);

  world.scheduler.advance(1.05);  // five ticks of an unchanged picture: idle, dropped
  EXPECT_EQ(got.frames.size(), 1u);
  EXPECT_EQ(world.desktop.streams().back().idleFrames, 5);

  world.desktop.setScrollOffset(id, 120);
  world.scheduler.advance(0.2);
  ASSERT_EQ(got.frames.size(), 2u);
  EXPECT_NEAR(got.times[1], t0 + 1.2, 1e-9);
  EXPECT_EQ(rowAt(got.frames[1], 10, 0), 120);
  EXPECT_EQ(rowAt(got.frames[0], 10, 0), 0) << "delivered frames own their pixels";

  stream->stop();
  world.desktop.setScrollOffset(id, 400);
  world.scheduler.advance(1.0);
  EXPECT_EQ(got.frames.size(), 2u);
  EXPECT_FALSE(stream->isRunning());
  EXPECT_EQ(world.scheduler.pendingCount(), 0u);
}

TEST(FakeFrameStream, PausedStreamsRenderNothingAndAFailureStopsTheStreamWithItsError) {
  FakeWorld world;
  const auto id = world.desktop.addWindow(scrollableWindow(kWindow, 2000));
  auto stream = world.platform.createFrameStream();
  Received got;
  world.desktop.setStreamsPaused(true);
  ASSERT_FALSE(startInto(*stream, kWindow, 10, got));
  world.scheduler.advance(1.0);
  EXPECT_TRUE(got.frames.empty());
  EXPECT_EQ(world.desktop.streams().back().idleFrames, 0);

  world.desktop.setStreamsPaused(false);
  world.scheduler.advance(0.1);
  EXPECT_EQ(got.frames.size(), 1u);

  world.desktop.failRunningStreams(PlatformError{PlatformError::Kind::connectionLost, "X11", 1, "gone"});
  ASSERT_EQ(got.errors.size(), 1u);
  EXPECT_EQ(got.errors[0].kind, PlatformError::Kind::connectionLost);
  EXPECT_FALSE(stream->isRunning());
  world.desktop.setScrollOffset(id, 50);
  world.scheduler.advance(1.0);
  EXPECT_EQ(got.frames.size(), 1u);
}

TEST(FakeFrameStream, StartFailures) {
  struct Case {
    const char* name;
    QRect region;
    std::function<void(platform::fake::FakeDesktop&)> arrange;
    PlatformError::Kind kind;
  };
  const Case cases[] = {
      {"injected start error", kWindow,
       [](auto& d) {
         d.setNextStreamStartError(PlatformError{PlatformError::Kind::failed, "X11", 9, "no shm"});
       },
       PlatformError::Kind::failed},
      {"no screen capture", kWindow, [](auto& d) { d.setScreenCapturePermitted(false); },
       PlatformError::Kind::unavailable},
      {"region off the screen", QRect(1900, 100, 100, 100), [](auto&) {}, PlatformError::Kind::failed},
      {"empty region", QRect(10, 10, 0, 100), [](auto&) {}, PlatformError::Kind::failed},
  };
  for (const auto& c : cases) {
    FakeWorld world;
    c.arrange(world.desktop);
    auto stream = world.platform.createFrameStream();
    Received got;
    auto error = startInto(*stream, c.region, 5, got);
    ASSERT_TRUE(error) << c.name;
    EXPECT_EQ(error->kind, c.kind) << c.name;
    EXPECT_FALSE(stream->isRunning()) << c.name;
    world.scheduler.advance(1.0);
    EXPECT_TRUE(got.frames.empty()) << c.name;
  }
}

TEST(FakeFrameStream, ATickOutsideTheSchedulerDeliversOnTheCallingThreadAtOnce) {
  FakeWorld world;
  world.desktop.addWindow(scrollableWindow(kWindow, 2000));
  auto stream = world.platform.createFrameStream();
  Received got;
  ASSERT_FALSE(startInto(*stream, kWindow, 5, got));
  world.desktop.tickStreams();
  EXPECT_EQ(got.frames.size(), 1u);
  EXPECT_TRUE(startInto(*stream, kWindow, 5, got).has_value()) << "a running stream cannot start again";
}

}  // namespace
}  // namespace rollagram::testing
