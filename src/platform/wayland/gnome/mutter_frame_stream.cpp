#include "platform/wayland/gnome/mutter_frame_stream.h"

#include <algorithm>
#include <cmath>

#include "core/media_clock.h"
#include "platform/wayland/gnome/mutter_capture.h"
#include "platform/wayland/gnome/mutter_session.h"
#include "platform/wayland/gnome/pipewire_reader.h"

namespace rollagram::platform::wayland {

namespace {

PlatformError streamError(PlatformError::Kind kind, int code, const QString& message) {
  return PlatformError{kind, QStringLiteral("MutterFrameStream"), code, message};
}

}  // namespace

MutterFrameStream::MutterFrameStream(Connection& connection) : connection_(connection) {}

MutterFrameStream::~MutterFrameStream() { stop(); }

bool MutterFrameStream::isRunning() const { return worker_.isRunning(); }

std::optional<PlatformError> MutterFrameStream::start(QRect region, int fps, FrameCallback onFrame,
                                                      ErrorCallback onError) {
  if (worker_.isStarted()) {
    return streamError(PlatformError::Kind::failed, -10, QStringLiteral("the stream is already running"));
  }
  onFrame_ = std::move(onFrame);
  onError_ = std::move(onError);
  if (region.isEmpty() || fps <= 0) {
    return streamError(PlatformError::Kind::failed, -2, QStringLiteral("empty region or frame rate"));
  }
  const QRect visible = region.intersected(layoutBoundsOf(connection_));
  if (visible.isEmpty()) {
    return streamError(PlatformError::Kind::failed, -4, QStringLiteral("the region lies off the screen"));
  }
  auto started = std::make_shared<Started>();
  std::future<std::optional<PlatformError>> result = started->get_future();
  if (!worker_.start(&MutterFrameStream::run, this, region, visible, 1.0 / fps, started)) {
    return streamError(PlatformError::Kind::failed, -11, QStringLiteral("pipe failed"));
  }
  std::optional<PlatformError> problem = result.get();
  if (problem) worker_.stop();
  return problem;
}

void MutterFrameStream::stop() {
  worker_.stop();
  onFrame_ = nullptr;
  onError_ = nullptr;
}

void MutterFrameStream::run(QRect region, QRect visible, double intervalSeconds, std::shared_ptr<Started> started) {
  PlatformError problem;
  std::unique_ptr<MutterRemoteSession> session =
      MutterRemoteSession::open(visible, MutterRemoteSession::Input::none, true, &problem);
  if (!session) {
    started->set_value(problem);
    return;
  }
  QString reason;
  std::unique_ptr<PipeWireReader> reader = PipeWireReader::connect(session->nodeId(), &reason);
  if (!reader) {
    started->set_value(streamError(PlatformError::Kind::unavailable, -3, reason));
    return;
  }
  started->set_value(std::nullopt);

  const PipeWireReader::Wait end = deliverChangedFrames(
      *reader, worker_.stopFd(), intervalSeconds, QImage(),
      [&](const QImage& picture) { return placeInRegion(picture, region, visible); },
      [this](const QImage& frame, double time) {
        if (onFrame_) onFrame_(frame, time);
      });
  if (end == PipeWireReader::Wait::failed && onError_)
    onError_(streamError(PlatformError::Kind::connectionLost, -5, reader->error()));
}

}  // namespace rollagram::platform::wayland
