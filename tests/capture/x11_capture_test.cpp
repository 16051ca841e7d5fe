// The capture services on the X11 backend against a private Xvfb: what the user meets.
#include <QTemporaryDir>

#include "capture/screen_capture_service.h"
#include "capture/scroll_injector.h"
#include "capture/scroll_tracker.h"
#include "capture/single_shot_capture.h"
#include "platform/x11_fixture.h"

// X11 headers last: their macros clash with Qt and gtest names.
#include <X11/keysym.h>

namespace rollagram::capture {
namespace {

using platform::x11::testing::patternImage;
using platform::x11::testing::TestClient;

bool samePixels(const QImage& a, const QImage& b) {
  return a.size() == b.size() && a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

class X11CaptureTest : public platform::x11::testing::X11PlatformTest {
 protected:
  void SetUp() override {
    X11PlatformTest::SetUp();
    if (HasFatalFailure()) return;
    window_ = client_->createWindow({.bounds = bounds_, .className = "RollCaptureTarget"});
    picture_ = patternImage(bounds_.size(), 11);
    client_->paint(window_, picture_);
    client_->focus(window_);
  }

  // The window's rectangle in the logic's convention: points, origin at the bottom-left.
  QRectF regionOfWindow() {
    const int screenHeight = platform_->windowSystem().screenSize().height();
    return QRectF(bounds_.x(), screenHeight - bounds_.y() - bounds_.height(), bounds_.width(), bounds_.height());
  }

  // Runs the main queue until `condition` holds (X11 threads post into it asynchronously).
  bool mainQueueUntil(const std::function<bool()>& condition) {
    return eventually([&] {
      scheduler_.runPending();
      return condition();
    });
  }

  const QRect bounds_{300, 200, 320, 240};
  unsigned long window_ = 0;
  QImage picture_;
};

TEST_F(X11CaptureTest, StreamDeliversTheRegionsPixelsOnTheMainQueue) {
  QTemporaryDir dir;
  ScreenCaptureService service(*platform_, scheduler_, DebugLogFile(dir.filePath("debug.log").toStdString()));
  std::vector<QImage> frames;
  bool offMain = false;
  ASSERT_FALSE(service.startStream(regionOfWindow(), 5,
                                   [&](const QImage& image, double) {
                                     offMain |= !scheduler_.isMainThread();
                                     frames.push_back(image);
                                   },
                                   {}));
  EXPECT_EQ(service.sourcePixels(), bounds_);
  ASSERT_TRUE(mainQueueUntil([&] { return !frames.empty(); }));
  EXPECT_FALSE(offMain);
  EXPECT_TRUE(samePixels(frames[0], picture_));
  service.stopStream();
}

TEST_F(X11CaptureTest, OneShotRegionAndWindowCapturesMatchThePaintedPixels) {
  SingleShotCapture capture(*platform_, scheduler_);
  std::vector<CaptureOutcome> outcomes;
  capture.captureRegion(regionOfWindow(), [&](CaptureOutcome o) { outcomes.push_back(std::move(o)); });
  capture.captureWindow(static_cast<platform::WindowId>(window_),
                        [&](CaptureOutcome o) { outcomes.push_back(std::move(o)); });
  ASSERT_TRUE(mainQueueUntil([&] { return outcomes.size() == 2; }));
  for (const auto& outcome : outcomes) {
    ASSERT_TRUE(outcome.ok()) << outcome.failure->description().toStdString();
    EXPECT_TRUE(samePixels(outcome.image, picture_));
  }

  client_->unmap(window_);
  client_->sync();
  capture.captureWindow(static_cast<platform::WindowId>(window_),
                        [&](CaptureOutcome o) { outcomes.push_back(std::move(o)); });
  ASSERT_TRUE(mainQueueUntil([&] { return outcomes.size() == 3; }));
  ASSERT_TRUE(outcomes[2].failure);
  EXPECT_TRUE(outcomes[2].failure->is(CaptureError::noWindow));
}

TEST_F(X11CaptureTest, InjectedBurstReachesTheWindowAndTheTrackerCountsIt) {
  ScrollTracker tracker(*platform_, scheduler_);
  tracker.startTracking(0);
  ASSERT_EQ(tracker.activeMethod(), stitch::TrackMethod::cgEvent);
  ScrollInjector injector(*platform_, scheduler_);
  bool done = false;
  const QPointF centre = bounds_.center();  // scale 1 on X11: points are pixels
  injector.injectStep({ScrollMode::scrollWheel, 3, false}, centre, [&] { done = true; });
  scheduler_.advance(0.5);  // the three posts happen in virtual time
  ASSERT_TRUE(mainQueueUntil([&] { return done && tracker.peekScrollY() == 300; })) << tracker.peekScrollY();
  ASSERT_TRUE(eventually([&] { return client_->counts().wheelDown == 3; }));

  injector.injectStep({ScrollMode::pageDown, 1, false}, centre);
  scheduler_.advance(0.1);
  ASSERT_TRUE(eventually([&] { return !client_->counts().keysPressed.empty(); }));
  EXPECT_EQ(client_->counts().keysPressed, std::vector<unsigned long>{XK_Next});
  tracker.stopTracking();
}

}  // namespace
}  // namespace rollagram::capture
