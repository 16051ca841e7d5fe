#pragma once

#include <string>

#include "platform/frame_stream.h"
#include "platform/stream_worker.h"

namespace rollagram::platform::wayland {

class Connection;

// A capture thread per stream on a connection of its own. On one output it asks for copies with
// damage, so the compositor answers only when the output changed; a copy equal to the previous
// frame (the change was elsewhere on the output) is dropped. The next copy is asked for as soon as
// one arrived; frames are handed out at most `fps` times a second.
class WlrFrameStream final : public FrameStream {
 public:
  explicit WlrFrameStream(std::string displayName);
  ~WlrFrameStream() override;

  std::optional<PlatformError> start(QRect region, int fps, FrameCallback onFrame, ErrorCallback onError) override;
  void stop() override;
  bool isRunning() const override;

 private:
  void run(std::unique_ptr<Connection> connection, QRect region, double intervalSeconds);

  std::string displayName_;
  FrameCallback onFrame_;
  ErrorCallback onError_;
  StreamWorker worker_;
};

}  // namespace rollagram::platform::wayland
