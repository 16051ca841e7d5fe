#include "platform/wayland/wlroots/wlr_frame_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/media_clock.h"
#include "platform/wayland/connection.h"
#include "platform/wayland/wlroots/screencopy.h"

namespace rollagram::platform::wayland {

namespace {

PlatformError streamError(PlatformError::Kind kind, int code, const QString& message) {
  return PlatformError{kind, QStringLiteral("WlrFrameStream"), code, message};
}

// Sleeps until `deadline` on the media clock; false when the stop pipe woke it.
bool sleepUntil(int stopFd, double deadline) {
  for (;;) {
    const double delay = deadline - core::mediaClockNow();
    if (delay <= 0) return true;
    pollfd fd{stopFd, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(std::ceil(delay * 1000))) > 0) return false;
  }
}

// The output holding the whole region, when one does.
const Output* outputHolding(const Connection& connection, QRect region) {
  for (const auto& output : connection.outputs()) {
    if (output->logical.contains(region)) return output.get();
  }
  return nullptr;
}

}  // namespace

WlrFrameStream::WlrFrameStream(std::string displayName) : displayName_(std::move(displayName)) {}

WlrFrameStream::~WlrFrameStream() { stop(); }

bool WlrFrameStream::isRunning() const { return worker_.isRunning(); }

std::optional<PlatformError> WlrFrameStream::start(QRect region, int fps, FrameCallback onFrame,
                                                   ErrorCallback onError) {
  if (worker_.isStarted()) {
    return streamError(PlatformError::Kind::failed, -10, QStringLiteral("the stream is already running"));
  }
  onFrame_ = std::move(onFrame);
  onError_ = std::move(onError);
  if (region.isEmpty() || fps <= 0) {
    return streamError(PlatformError::Kind::failed, -2, QStringLiteral("empty region or frame rate"));
  }
  std::string reason;
  std::unique_ptr<Connection> connection = Connection::open(displayName_, &reason);
  if (!connection) return streamError(PlatformError::Kind::noDisplay, -1, QString::fromStdString(reason));
  if (connection->screencopy() == nullptr) {
    return streamError(PlatformError::Kind::unavailable, -3,
                       QStringLiteral("the compositor offers no wlr-screencopy (not a wlroots compositor?)"));
  }
  if (region.intersected(connection->layoutBounds()).isEmpty()) {
    return streamError(PlatformError::Kind::failed, -4, QStringLiteral("the region lies off the screen"));
  }
  for (const auto& output : connection->outputs()) {
    if (!output->logical.intersects(region)) continue;
    if (auto problem = Screencopy::unsupported(*output)) return problem;
  }
  if (!worker_.start(&WlrFrameStream::run, this, std::move(connection), region, 1.0 / fps)) {
    return streamError(PlatformError::Kind::failed, -11, QStringLiteral("pipe failed"));
  }
  return std::nullopt;
}

void WlrFrameStream::stop() {
  worker_.stop();
  onFrame_ = nullptr;
  onError_ = nullptr;
}

void WlrFrameStream::run(std::unique_ptr<Connection> connection, QRect region, double intervalSeconds) {
  const int stopFd = worker_.stopFd();
  Screencopy screencopy(*connection);
  const Output* single = outputHolding(*connection, region);
  QImage previous;
  double earliest = core::mediaClockNow();  // the rate limit: no frame handed out before this time
  for (;;) {
    // The next copy is asked for at once, so it catches the compositor's next picture; a frame that
    // comes too early waits for the rate limit instead. On one output the first copy is taken at
    // once, later ones wait for damage; across outputs each copy is taken as it is.
    Screencopy::Result copied = single ? screencopy.copy(*single, region, !previous.isNull(), stopFd)
                                       : copyRegion(*connection, screencopy, region);
    if (copied.stopped) break;
    if (copied.error) {
      if (onError_) onError_(*copied.error);
      break;
    }
    const double time = core::mediaClockNow();
    if (copied.image.isNull() || copied.image == previous) {
      // Damage elsewhere on the output; without damage events (several outputs) do not spin.
      if (!single && !sleepUntil(stopFd, time + intervalSeconds)) break;
      continue;
    }
    if (!sleepUntil(stopFd, earliest)) break;
    previous = copied.image;
    earliest = std::max(time, core::mediaClockNow()) + intervalSeconds;
    if (onFrame_) onFrame_(copied.image, time);
  }
}

}  // namespace rollagram::platform::wayland
