#include "platform/wayland/portal/portal_cast_capture.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>

#include "core/media_clock.h"
#include "platform/wayland/gnome/mutter_capture.h"
#include "platform/wayland/gnome/pipewire_reader.h"

namespace rollagram::platform::wayland {

namespace {

// The first picture comes as soon as the reader is linked; this is long past that.
constexpr int kFirstPictureTimeoutMs = 5000;

PlatformError captureError(const char* who, PlatformError::Kind kind, int code, const QString& message) {
  return PlatformError{kind, QString::fromLatin1(who), code, message};
}

// The session, its stream for `region` and a reader of that stream; the reason when one is missing.
struct OpenCast {
  std::unique_ptr<PortalCastSession> session;
  const PortalCastSession::Stream* stream = nullptr;
  std::unique_ptr<PipeWireReader> reader;
  std::optional<PlatformError> error;
};

OpenCast openCast(const char* who, QRect region) {
  OpenCast cast;
  PlatformError problem;
  cast.session = PortalCastSession::open(PortalCastSession::Input::none, &problem);
  if (!cast.session) {
    cast.error = problem;
    return cast;
  }
  cast.stream = cast.session->streamFor(region);
  if (cast.stream == nullptr) {
    cast.error = captureError(who, PlatformError::Kind::failed, -4,
                              QStringLiteral("the region lies off the monitor shared through the desktop portal"));
    return cast;
  }
  const int fd = cast.session->openPipeWireRemote(&problem);
  if (fd < 0) {
    cast.error = problem;
    return cast;
  }
  QString reason;
  cast.reader = PipeWireReader::connect(cast.stream->node, &reason, fd);
  if (!cast.reader) cast.error = captureError(who, PlatformError::Kind::unavailable, -3, reason);
  return cast;
}

// After the user answered the desktop's dialog, the monitor still shows it for a moment (it fades
// out): pictures are read for this long and only the last one counts.
constexpr int kDialogGoneMs = 700;

// The first picture of a new cast worth having: the last one of the time the dialog takes to
// go, when there was one. Wait::picture with it, or why there is none.
PipeWireReader::Wait firstPicture(const OpenCast& cast, QImage* picture, int stopFd = -1) {
  PipeWireReader::Wait waited = cast.reader->next(picture, kFirstPictureTimeoutMs, stopFd);
  if (waited != PipeWireReader::Wait::picture || !cast.session->askedUser()) return waited;
  QElapsedTimer timer;
  timer.start();
  for (qint64 left = kDialogGoneMs; left > 0; left = kDialogGoneMs - timer.elapsed()) {
    QImage later;
    const PipeWireReader::Wait next = cast.reader->next(&later, static_cast<int>(left), stopFd);
    if (next == PipeWireReader::Wait::picture) {
      *picture = std::move(later);
    } else if (next != PipeWireReader::Wait::timeout) {
      return next;
    }
  }
  return PipeWireReader::Wait::picture;
}

}  // namespace

QImage regionOfMonitor(const QImage& picture, const PortalCastSession::Stream& stream, QRect region) {
  const QRect monitor = stream.area.isEmpty() ? QRect(stream.area.topLeft(), picture.size()) : stream.area;
  const QImage shown = picture.size() == monitor.size()
                           ? picture
                           : picture.scaled(monitor.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QRect visible = region.intersected(monitor);
  if (visible.isEmpty()) {
    QImage black(region.size(), QImage::Format_ARGB32_Premultiplied);
    black.fill(0xff000000u);
    return black;
  }
  return placeInRegion(shown.copy(visible.translated(-monitor.topLeft())), region, visible);
}

GrabResult PortalCastGrabber::grabRegion(QRect region) {
  GrabResult result;
  if (region.isEmpty()) {
    result.error = captureError("PortalCastGrabber", PlatformError::Kind::failed, -2, QStringLiteral("empty region"));
    return result;
  }
  std::lock_guard lock(mutex_);
  // The dialog's answer is awaited by an event loop of a thread of our own.
  runOnOwnThread([&] {
    OpenCast cast = openCast("PortalCastGrabber", region);
    if (cast.error) {
      result.error = cast.error;
      return;
    }
    QImage picture;
    switch (firstPicture(cast, &picture)) {
      case PipeWireReader::Wait::picture:
        result.image = regionOfMonitor(picture, *cast.stream, region);
        break;
      case PipeWireReader::Wait::failed:
        result.error = captureError("PortalCastGrabber", PlatformError::Kind::failed, -5, cast.reader->error());
        break;
      default:
        result.error = captureError("PortalCastGrabber", PlatformError::Kind::failed, -6,
                                    QStringLiteral("the desktop portal's screen stream sent no picture"));
        break;
    }
  });
  return result;
}

GrabResult PortalCastGrabber::grabWindow(WindowId window) {
  GrabResult result;
  result.error = captureError("PortalCastGrabber", PlatformError::Kind::noWindow, -7,
                              QStringLiteral("no window %1: no window list for portal clients").arg(window));
  return result;
}

PortalCastFrameStream::~PortalCastFrameStream() { stop(); }

bool PortalCastFrameStream::isRunning() const { return worker_.isRunning(); }

std::optional<PlatformError> PortalCastFrameStream::start(QRect region, int fps, FrameCallback onFrame,
                                                          ErrorCallback onError) {
  if (worker_.isStarted()) {
    return captureError("PortalCastFrameStream", PlatformError::Kind::failed, -10,
                        QStringLiteral("the stream is already running"));
  }
  onFrame_ = std::move(onFrame);
  onError_ = std::move(onError);
  if (region.isEmpty() || fps <= 0) {
    return captureError("PortalCastFrameStream", PlatformError::Kind::failed, -2,
                        QStringLiteral("empty region or frame rate"));
  }
  auto started = std::make_shared<Started>();
  std::future<std::optional<PlatformError>> result = started->get_future();
  if (!worker_.start(&PortalCastFrameStream::run, this, region, 1.0 / fps, started)) {
    return captureError("PortalCastFrameStream", PlatformError::Kind::failed, -11, QStringLiteral("pipe failed"));
  }
  std::optional<PlatformError> problem = result.get();
  if (problem) worker_.stop();
  return problem;
}

void PortalCastFrameStream::stop() {
  worker_.stop();
  onFrame_ = nullptr;
  onError_ = nullptr;
}

void PortalCastFrameStream::run(QRect region, double intervalSeconds, std::shared_ptr<Started> started) {
  OpenCast cast = openCast("PortalCastFrameStream", region);
  if (cast.error) {
    started->set_value(cast.error);
    return;
  }
  started->set_value(std::nullopt);

  const int stopFd = worker_.stopFd();
  QImage first;
  if (firstPicture(cast, &first, stopFd) == PipeWireReader::Wait::stopped) return;
  const PipeWireReader::Wait end = deliverChangedFrames(
      *cast.reader, stopFd, intervalSeconds, first,
      [&](const QImage& picture) { return regionOfMonitor(picture, *cast.stream, region); },
      [this](const QImage& frame, double time) {
        if (onFrame_) onFrame_(frame, time);
      });
  if (end == PipeWireReader::Wait::failed && onError_)
    onError_(captureError("PortalCastFrameStream", PlatformError::Kind::connectionLost, -5, cast.reader->error()));
}

}  // namespace rollagram::platform::wayland
