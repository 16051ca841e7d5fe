#pragma once

#include <future>
#include <memory>
#include <mutex>

#include "platform/frame_stream.h"
#include "platform/screen_grabber.h"
#include "platform/stream_worker.h"
#include "platform/wayland/portal/portal_cast_session.h"

namespace rollagram::platform::wayland {

// The part of a monitor's picture that shows `region`, in a region-sized image (black where the
// region leaves the monitor). `stream` tells where the monitor lies; a picture of another size
// than the monitor's (a scaled monitor) is scaled to it first.
QImage regionOfMonitor(const QImage& picture, const PortalCastSession::Stream& stream, QRect region);

// Still images through the desktop portal's screen cast: a session of the monitor (the desktop
// asks the user the first time, then the restore token answers), whose first picture is cut to
// the region. No window list: window grabs are refused.
class PortalCastGrabber final : public ScreenGrabber {
 public:
  GrabResult grabRegion(QRect region) override;
  GrabResult grabWindow(WindowId window) override;

 private:
  std::mutex mutex_;
};

// A stream of one region through the desktop portal's screen cast of the monitor that shows it,
// read over PipeWire on the stream's own thread. The monitor's stream brings a picture whenever
// anything on it was redrawn: one whose region equals the previous frame is dropped, and frames
// are handed out at most `fps` times a second (the newest one waits for its turn).
class PortalCastFrameStream final : public FrameStream {
 public:
  PortalCastFrameStream() = default;
  ~PortalCastFrameStream() override;

  std::optional<PlatformError> start(QRect region, int fps, FrameCallback onFrame, ErrorCallback onError) override;
  void stop() override;
  bool isRunning() const override;

 private:
  using Started = std::promise<std::optional<PlatformError>>;
  void run(QRect region, double intervalSeconds, std::shared_ptr<Started> started);

  FrameCallback onFrame_;
  ErrorCallback onError_;
  StreamWorker worker_;
};

}  // namespace rollagram::platform::wayland
