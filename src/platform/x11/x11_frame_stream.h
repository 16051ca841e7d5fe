#pragma once

#include <memory>
#include <string>

#include "platform/frame_stream.h"
#include "platform/stream_worker.h"

namespace rollagram::platform::x11 {

class Connection;

// A capture thread per stream, on a connection of its own. It sleeps until XDamage reports a
// change that touches the region, then grabs the region with XShm into a shared segment and hands
// out an independent copy; after a frame it waits 1/fps seconds before it looks again. So a change
// is delivered at once when the stream was idle, and never more than `fps` frames a second.
class X11FrameStream final : public FrameStream {
 public:
  explicit X11FrameStream(std::string displayName);
  ~X11FrameStream() override;

  std::optional<PlatformError> start(QRect region, int fps, FrameCallback onFrame, ErrorCallback onError) override;
  void stop() override;
  bool isRunning() const override;

 private:
  struct Capture;  // the connection, shared segment and damage of one run
  void run(std::unique_ptr<Capture> capture, double intervalSeconds);
  // Waits until the region has been quiet for a moment after a change; false when stopped.
  static bool settle(Capture& capture, int stopFd);

  std::string displayName_;
  FrameCallback onFrame_;
  ErrorCallback onError_;
  StreamWorker worker_;
};

}  // namespace rollagram::platform::x11
