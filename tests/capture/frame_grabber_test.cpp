#include "capture/frame_grabber.h"

#include <gtest/gtest.h>

#include "core/manual_scheduler.h"

namespace rollagram::capture {
namespace {

QImage solid(QRgb colour) {
  QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

struct GrabberTest : ::testing::Test {
  core::ManualScheduler scheduler;
  std::shared_ptr<FrameGrabber> grabber = FrameGrabber::create(scheduler);
  std::vector<CaptureOutcome> outcomes;

  void wait() {
    grabber->firstFrame([this](CaptureOutcome outcome) { outcomes.push_back(std::move(outcome)); });
  }
};

TEST_F(GrabberTest, FramesBeforeTheWaitAreKeptAndTheLatestIsHandedOutAtOnceWithoutATimer) {
  grabber->frameArrived(solid(qRgb(1, 0, 0)));
  grabber->frameArrived(solid(qRgb(2, 0, 0)));
  wait();
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_TRUE(outcomes[0].ok());
  EXPECT_EQ(outcomes[0].image.pixel(0, 0), qRgb(2, 0, 0));
  EXPECT_EQ(scheduler.pendingCount(), 0u);
  EXPECT_TRUE(grabber->isFinished());
}

TEST_F(GrabberTest, NoFrameForTwoSecondsTimesOutAndLaterFramesAreDiscarded) {
  wait();
  scheduler.advance(1.999);
  EXPECT_TRUE(outcomes.empty());
  scheduler.advance(0.001);
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_TRUE(outcomes[0].failure);
  EXPECT_TRUE(outcomes[0].failure->is(CaptureError::timeout));

  grabber->frameArrived(solid(qRgb(3, 0, 0)));
  wait();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_TRUE(outcomes[1].failure->is(CaptureError::frameFailed));
}

TEST_F(GrabberTest, AWaitingCallerIsResumedExactlyOnceByWhicheverComesFirst) {
  struct Case {
    const char* name;
    std::function<void(FrameGrabber&)> first;
    bool expectImage;
  };
  const Case cases[] = {
      {"a frame", [](FrameGrabber& g) { g.frameArrived(solid(qRgb(4, 0, 0))); }, true},
      {"a stream error",
       [](FrameGrabber& g) {
         g.streamStopped(platform::PlatformError{platform::PlatformError::Kind::failed, "X", 1, "x"});
       },
       false},
  };
  for (const auto& c : cases) {
    outcomes.clear();
    grabber = FrameGrabber::create(scheduler);
    wait();
    c.first(*grabber);
    grabber->frameArrived(solid(qRgb(5, 0, 0)));
    grabber->streamStopped(platform::PlatformError{});
    scheduler.advance(3);
    ASSERT_EQ(outcomes.size(), 1u) << c.name;
    EXPECT_EQ(outcomes[0].ok(), c.expectImage) << c.name;
    if (c.expectImage) {
      EXPECT_EQ(outcomes[0].image.pixel(0, 0), qRgb(4, 0, 0)) << c.name;
    } else {
      EXPECT_EQ(outcomes[0].failure->platformError.message, QStringLiteral("x")) << c.name;
    }
  }
}

TEST_F(GrabberTest, ASecondRequestAfterAHandOutFailsWithFrameFailed) {
  wait();
  grabber->frameArrived(solid(qRgb(6, 0, 0)));
  wait();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_TRUE(outcomes[0].ok());
  EXPECT_TRUE(outcomes[1].failure->is(CaptureError::frameFailed));
}

TEST_F(GrabberTest, TheTimerHoldsTheGrabberWeakly) {
  bool resumed = false;
  grabber->firstFrame([&resumed](CaptureOutcome) { resumed = true; });
  std::weak_ptr<FrameGrabber> weak = grabber;
  grabber.reset();
  EXPECT_TRUE(weak.expired());
  scheduler.advance(3);
  EXPECT_FALSE(resumed);
}

}  // namespace
}  // namespace rollagram::capture
