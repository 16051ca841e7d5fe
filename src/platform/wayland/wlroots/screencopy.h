#pragma once

#include <QImage>
#include <QRect>
#include <memory>
#include <optional>

#include "platform/types.h"

namespace rollagram::platform::wayland {

class Connection;
struct Output;
class ShmBuffer;

// Copies parts of outputs through wlr-screencopy into shm buffers. The buffer is kept between
// copies of the same size, so a stream allocates once.
class Screencopy {
 public:
  struct Result {
    QImage image;  // the part's size, opaque ARGB32_Premultiplied; null on error or stop
    std::optional<PlatformError> error;
    bool stopped = false;  // the stop descriptor woke the wait
  };

  explicit Screencopy(Connection& connection);
  ~Screencopy();
  Screencopy(const Screencopy&) = delete;
  Screencopy& operator=(const Screencopy&) = delete;

  // Whether the output can be copied pixel for pixel: the reason why not, or nothing.
  static std::optional<PlatformError> unsupported(const Output& output);

  // Copies `part` (layout coordinates, inside output.logical). With `waitForDamage` the compositor
  // answers only once something on the output changed since this connection's previous copy.
  // Blocks until the copy is there, `stopFd` becomes readable or the connection breaks.
  Result copy(const Output& output, QRect part, bool waitForDamage, int stopFd = -1);

 private:
  Connection& connection_;
  std::unique_ptr<ShmBuffer> buffer_;
};

// The whole region (layout coordinates) from every output it meets, black where no output is.
Screencopy::Result copyRegion(Connection& connection, Screencopy& screencopy, QRect region);

}  // namespace rollagram::platform::wayland
