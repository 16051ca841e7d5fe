#pragma once

#include <QImage>
#include <QRect>
#include <functional>
#include <optional>

#include "platform/types.h"

namespace rollagram::platform {

// A live stream of one screen region. Frames are complete and independent: each QImage
// (Format_ARGB32_Premultiplied, opaque) owns its pixels and may be kept forever. A frame is
// delivered only when the region changed since the previous one (the first frame always);
// an unchanged region yields nothing.
//
// Both callbacks run on the stream's own thread, never on the main thread: the owner hops to
// the main queue itself. `time` is the presentation time in seconds on the media clock
// (core::mediaClockNow()).
class FrameStream {
 public:
  using FrameCallback = std::function<void(const QImage& frame, double time)>;
  using ErrorCallback = std::function<void(const PlatformError& error)>;

  virtual ~FrameStream() = default;

  // Starts grabbing `region` (top-left screen pixels) at most `fps` times a second. Frames have
  // the region's size; what lies off the screen is black, and a region wholly off it fails.
  // Returns once the stream runs, or the error that kept it from starting. The stream's
  // callbacks are set before anything can fail. Starting a running stream fails.
  virtual std::optional<PlatformError> start(QRect region, int fps, FrameCallback onFrame, ErrorCallback onError) = 0;
  // Stops the stream and waits until no callback runs any more; then the callbacks are
  // dropped. Safe to call when not running. Never call it (nor destroy the stream) from inside
  // a callback: it would wait for itself.
  virtual void stop() = 0;
  virtual bool isRunning() const = 0;

 protected:
  FrameStream() = default;
  FrameStream(const FrameStream&) = delete;
  FrameStream& operator=(const FrameStream&) = delete;
};

}  // namespace rollagram::platform
