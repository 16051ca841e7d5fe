#include "capture/single_shot_capture.h"

#include "capture/coordinates.h"
#include "capture/frame_grabber.h"

namespace rollagram::capture {

namespace {

using platform::PlatformError;

CaptureOutcome outcomeOf(platform::GrabResult result) {
  if (result.error) {
    if (result.error->kind == PlatformError::Kind::noWindow) {
      return CaptureOutcome{{}, CaptureFailure::of(CaptureError::noWindow)};
    }
    if (result.error->kind == PlatformError::Kind::noDisplay) {
      return CaptureOutcome{{}, CaptureFailure::of(CaptureError::noDisplay)};
    }
    return CaptureOutcome{{}, CaptureFailure::of(*result.error)};
  }
  if (result.image.isNull()) {
    return CaptureOutcome{{},
                          CaptureFailure::of(PlatformError{PlatformError::Kind::failed, "SingleShotCapture", -1,
                                                           QStringLiteral("the grab returned no image")})};
  }
  return CaptureOutcome{result.image.convertToFormat(QImage::Format_ARGB32_Premultiplied), std::nullopt};
}

// The fallback stream sets no rate of its own; this one yields a first frame quickly.
constexpr int kFallbackFramesPerSecond = 30;

void deliver(core::Scheduler& scheduler, SingleShotCapture::Completion completion, CaptureOutcome outcome) {
  scheduler.post([completion = std::move(completion), outcome = std::move(outcome)]() mutable {
    if (completion) completion(std::move(outcome));
  });
}

void firstFrameOf(platform::Platform& platform, core::Scheduler& scheduler, const QRect& pixels,
                  SingleShotCapture::Completion completion) {
  auto grabber = FrameGrabber::create(scheduler);
  std::shared_ptr<platform::FrameStream> stream = platform.createFrameStream();
  if (!stream) {
    return deliver(
        scheduler, std::move(completion),
        CaptureOutcome{{},
                       CaptureFailure::of(PlatformError{PlatformError::Kind::unavailable, "SingleShotCapture", -4,
                                                        QStringLiteral("no frame stream")})});
  }
  auto error = stream->start(
      pixels, kFallbackFramesPerSecond, [grabber](const QImage& image, double) { grabber->frameArrived(image); },
      [grabber](const PlatformError& e) { grabber->streamStopped(e); });
  if (error) {
    stream->stop();
    return deliver(scheduler, std::move(completion), CaptureOutcome{{}, CaptureFailure::of(*error)});
  }
  grabber->firstFrame([&scheduler, stream, completion = std::move(completion)](CaptureOutcome outcome) mutable {
    // The wait may end on the stream's own thread; the stream is stopped from the main queue,
    // whether or not a frame came.
    scheduler.post([stream, completion = std::move(completion), outcome = std::move(outcome)]() mutable {
      stream->stop();
      if (completion) completion(std::move(outcome));
    });
  });
}

}  // namespace

void SingleShotCapture::finish(Completion completion, CaptureOutcome outcome) {
  deliver(scheduler_, std::move(completion), std::move(outcome));
}

std::optional<PlatformError> SingleShotCapture::refusal() {
  if (platform_.permissions().canCaptureScreen()) return std::nullopt;
  return PlatformError{PlatformError::Kind::unavailable, "SingleShotCapture", -2,
                       platform_.permissions().missingDescription()};
}

void SingleShotCapture::captureRegion(const QRectF& rect, Completion completion) {
  if (auto error = refusal()) return finish(std::move(completion), CaptureOutcome{{}, CaptureFailure::of(*error)});
  auto& windowSystem = platform_.windowSystem();
  if (!chooseDisplay(windowSystem.displays(), windowSystem.pointerLocation())) {
    return finish(std::move(completion), CaptureOutcome{{}, CaptureFailure::of(CaptureError::noDisplay)});
  }
  const ScreenGeometry geometry = ScreenGeometry::of(windowSystem);
  const QRect asked = geometry.toPixels(rect);
  auto refuse = [&](int code, const QString& why) {
    finish(std::move(completion),
           CaptureOutcome{
               {}, CaptureFailure::of(PlatformError{PlatformError::Kind::failed, "SingleShotCapture", code, why})});
  };
  if (asked.isEmpty()) return refuse(-3, QStringLiteral("empty region"));
  const OnScreen onScreen = clipToScreen(asked, geometry.screenPixels);
  if (!onScreen.problem.isEmpty()) return refuse(-5, onScreen.problem);
  const QRect pixels = onScreen.pixels;
  platform::Platform& platform = platform_;
  core::Scheduler& scheduler = scheduler_;
  scheduler_.runInBackground(
      core::Pool::userInitiated, [&platform, &scheduler, pixels, completion = std::move(completion)]() mutable {
        platform::GrabResult result = platform.screenGrabber().grabRegion(pixels);
        if (result.error && result.error->kind == PlatformError::Kind::unavailable &&
            platform.permissions().canCaptureScreen()) {
          // No direct grab on this display: keep the first frame of a stream instead.
          scheduler.post([&platform, &scheduler, pixels, completion = std::move(completion)]() mutable {
            firstFrameOf(platform, scheduler, pixels, std::move(completion));
          });
          return;
        }
        deliver(scheduler, std::move(completion), outcomeOf(std::move(result)));
      });
}

void SingleShotCapture::captureWindow(platform::WindowId windowId, Completion completion) {
  if (auto error = refusal()) return finish(std::move(completion), CaptureOutcome{{}, CaptureFailure::of(*error)});
  std::optional<QRect> bounds;
  for (const auto& window : platform_.windowSystem().windows(false)) {
    if (window.id == windowId && window.isOnScreen) {
      bounds = window.bounds;
      break;
    }
  }
  if (!bounds) return finish(std::move(completion), CaptureOutcome{{}, CaptureFailure::of(CaptureError::noWindow)});
  platform::Platform& platform = platform_;
  core::Scheduler& scheduler = scheduler_;
  const QRect screen(QPoint(0, 0), platform_.windowSystem().screenSize());
  const QRect visible = bounds->intersected(screen);
  scheduler_.runInBackground(core::Pool::userInitiated, [&platform, &scheduler, windowId, visible,
                                                         completion = std::move(completion)]() mutable {
    platform::GrabResult result = platform.screenGrabber().grabWindow(windowId);
    if (result.error && result.error->kind == PlatformError::Kind::unavailable && !visible.isEmpty() &&
        platform.permissions().canCaptureScreen()) {
      // Without a window grab, the window's on-screen area is what can be had.
      scheduler.post([&platform, &scheduler, visible, completion = std::move(completion)]() mutable {
        firstFrameOf(platform, scheduler, visible, std::move(completion));
      });
      return;
    }
    deliver(scheduler, std::move(completion), outcomeOf(std::move(result)));
  });
}

void SingleShotCapture::captureFirstFrame(const QRect& pixels, Completion completion) {
  firstFrameOf(platform_, scheduler_, pixels, std::move(completion));
}

}  // namespace rollagram::capture
