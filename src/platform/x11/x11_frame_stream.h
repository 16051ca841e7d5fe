#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/frame_stream.h"

namespace rollagram::platform::x11 {

class Connection;

// A capture thread per stream, on a connection of its own: at most `fps` times a second it asks
// XDamage whether the region changed and, when it did (and for the first frame), grabs the region
// with XShm into a shared segment and hands out an independent copy.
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
  bool waitUntil(double mediaTime);  // false when asked to stop

  std::string displayName_;
  FrameCallback onFrame_;
  ErrorCallback onError_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopRequested_ = false;
};

}  // namespace rollagram::platform::x11
