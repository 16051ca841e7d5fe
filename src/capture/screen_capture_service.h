#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "capture/debug_log_file.h"
#include "core/scheduler.h"
#include "platform/platform.h"

namespace rollagram::capture {

// A live stream of one screen region at a fixed maximum rate. Frames reach `onFrame` on the main
// queue with their presentation time; idle (unchanged) frames are never delivered. Used by the
// scrolling capture at 5 fps and by the GIF recorder at 15 fps.
class ScreenCaptureService {
 public:
  using FrameCallback = std::function<void(const QImage& image, double time)>;
  using ErrorCallback = std::function<void(const platform::PlatformError& error)>;

  static constexpr const char* kErrorDomain = "ScreenCaptureService";

  ScreenCaptureService(platform::Platform& platform, core::Scheduler& scheduler,
                       DebugLogFile debugLog = DebugLogFile());
  ~ScreenCaptureService();
  ScreenCaptureService(const ScreenCaptureService&) = delete;
  ScreenCaptureService& operator=(const ScreenCaptureService&) = delete;

  // `region` in points with the origin at the bottom-left of the screen. The callbacks are kept
  // before anything can fail (a failed start keeps them until stopStream()). Returns the error
  // that kept the stream from starting.
  std::optional<platform::PlatformError> startStream(const QRectF& region, int fps, FrameCallback onFrame,
                                                     ErrorCallback onError);
  // Stops the stream if there is one and drops both callbacks; frames still on their way to
  // the main queue are not delivered any more.
  void stopStream();

  bool hasStream() const { return stream_ != nullptr; }
  // What the last start decided: the region in top-left screen pixels and the image size.
  QRect sourcePixels() const { return sourcePixels_; }
  QSize outputSize() const { return outputSize_; }

 private:
  // The callbacks of one start. Frames on their way to the main queue hold it weakly, so they
  // are dropped once the service is gone or the stream was stopped or restarted.
  struct Receiver {
    FrameCallback onFrame;
    ErrorCallback onError;
  };

  platform::Platform& platform_;
  core::Scheduler& scheduler_;
  DebugLogFile debugLog_;
  std::shared_ptr<Receiver> receiver_;
  std::unique_ptr<platform::FrameStream> stream_;
  QRect sourcePixels_;
  QSize outputSize_;
};

}  // namespace rollagram::capture
