#include "platform/wayland/gnome/mutter_screen_grabber.h"

#include "platform/wayland/gnome/mutter_capture.h"
#include "platform/wayland/gnome/mutter_session.h"
#include "platform/wayland/gnome/pipewire_reader.h"

namespace rollagram::platform::wayland {

namespace {

// mutter sends the first picture as soon as the reader is linked; this is long past that.
constexpr int kFirstPictureTimeoutMs = 5000;

PlatformError grabError(PlatformError::Kind kind, int code, const QString& message) {
  return PlatformError{kind, QStringLiteral("MutterScreenGrabber"), code, message};
}

}  // namespace

GrabResult MutterScreenGrabber::grabRegion(QRect region) {
  GrabResult result;
  if (region.isEmpty()) {
    result.error = grabError(PlatformError::Kind::failed, -2, QStringLiteral("empty region"));
    return result;
  }
  const QRect visible = region.intersected(layoutBoundsOf(connection_));
  if (visible.isEmpty()) {
    result.error = grabError(PlatformError::Kind::failed, -4, QStringLiteral("the region lies off the screen"));
    return result;
  }
  std::lock_guard lock(mutex_);
  runOnOwnThread([&] {
    PlatformError problem;
    std::unique_ptr<MutterRemoteSession> session =
        MutterRemoteSession::open(visible, MutterRemoteSession::Input::none, true, &problem);
    if (!session) {
      result.error = problem;
      return;
    }
    QString reason;
    std::unique_ptr<PipeWireReader> reader = PipeWireReader::connect(session->nodeId(), &reason);
    if (!reader) {
      result.error = grabError(PlatformError::Kind::unavailable, -3, reason);
      return;
    }
    QImage picture;
    switch (reader->next(&picture, kFirstPictureTimeoutMs)) {
      case PipeWireReader::Wait::picture:
        result.image = placeInRegion(picture, region, visible);
        break;
      case PipeWireReader::Wait::failed:
        result.error = grabError(PlatformError::Kind::failed, -5, reader->error());
        break;
      default:
        result.error = grabError(PlatformError::Kind::failed, -6, QStringLiteral("mutter sent no picture"));
        break;
    }
  });
  return result;
}

GrabResult MutterScreenGrabber::grabWindow(WindowId window) {
  GrabResult result;
  result.error = grabError(PlatformError::Kind::noWindow, -7,
                           QStringLiteral("no window %1: mutter alone offers no window list").arg(window));
  return result;
}

}  // namespace rollagram::platform::wayland
