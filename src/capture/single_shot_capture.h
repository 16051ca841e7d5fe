#pragma once

#include <QRect>
#include <QRectF>
#include <functional>

#include "capture/capture_error.h"
#include "core/scheduler.h"
#include "platform/platform.h"

namespace rollagram::capture {

// One still image of a region or a window. Direct grabs run on a background pool; when the
// platform cannot grab directly, a short-lived stream is started and its first complete frame
// kept (FrameGrabber). Completions always run on the main queue, never inside the call.
class SingleShotCapture {
 public:
  using Completion = std::function<void(CaptureOutcome outcome)>;

  SingleShotCapture(platform::Platform& platform, core::Scheduler& scheduler)
      : platform_(platform), scheduler_(scheduler) {}

  // `rect` in points with the origin at the bottom-left of the screen. The image is
  // rect × scale pixels (sizes truncated).
  void captureRegion(const QRectF& rect, Completion completion);
  // The whole window. Fails with noWindow unless the id is an on-screen window.
  void captureWindow(platform::WindowId windowId, Completion completion);

  // The stream fallback over a region in top-left screen pixels.
  void captureFirstFrame(const QRect& pixels, Completion completion);

 private:
  void finish(Completion completion, CaptureOutcome outcome);
  std::optional<platform::PlatformError> refusal();

  platform::Platform& platform_;
  core::Scheduler& scheduler_;
};

}  // namespace rollagram::capture
