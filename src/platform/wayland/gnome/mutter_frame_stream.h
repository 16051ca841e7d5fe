#pragma once

#include <future>
#include <memory>

#include "platform/frame_stream.h"
#include "platform/stream_worker.h"

namespace rollagram::platform::wayland {

class Connection;

// A stream of one region through mutter: a screen-cast recording of the region (RecordArea), read
// over PipeWire on the stream's own thread. mutter
// sends a picture only when the stage was redrawn; one equal to the previous frame (the redraw
// was elsewhere) is dropped, and frames are handed out at most `fps` times a second (the newest
// one waits for its turn).
class MutterFrameStream final : public FrameStream {
 public:
  explicit MutterFrameStream(Connection& connection);
  ~MutterFrameStream() override;

  std::optional<PlatformError> start(QRect region, int fps, FrameCallback onFrame, ErrorCallback onError) override;
  void stop() override;
  bool isRunning() const override;

 private:
  using Started = std::promise<std::optional<PlatformError>>;
  void run(QRect region, QRect visible, double intervalSeconds, std::shared_ptr<Started> started);

  Connection& connection_;
  FrameCallback onFrame_;
  ErrorCallback onError_;
  StreamWorker worker_;
};

}  // namespace rollagram::platform::wayland
