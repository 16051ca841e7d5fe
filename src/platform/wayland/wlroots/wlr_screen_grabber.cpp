#include "platform/wayland/wlroots/wlr_screen_grabber.h"

#include "platform/wayland/connection.h"
#include "platform/wayland/wlroots/screencopy.h"

namespace rollagram::platform::wayland {

WlrScreenGrabber::WlrScreenGrabber(std::string displayName, WindowBounds windowBounds)
    : displayName_(std::move(displayName)), windowBounds_(std::move(windowBounds)) {}

WlrScreenGrabber::~WlrScreenGrabber() {
  screencopy_.reset();
  connection_.reset();
}

GrabResult WlrScreenGrabber::grabRegion(QRect region) {
  GrabResult result;
  if (region.isEmpty()) {
    result.error = PlatformError{PlatformError::Kind::failed, QStringLiteral("WlrScreenGrabber"), -2,
                                 QStringLiteral("empty region")};
    return result;
  }
  std::lock_guard lock(mutex_);
  if (connection_ && connection_->isLost()) {
    screencopy_.reset();
    connection_.reset();
  }
  if (!connection_) {
    std::string reason;
    connection_ = Connection::open(displayName_, &reason);
    if (!connection_) {
      result.error = PlatformError{PlatformError::Kind::noDisplay, QStringLiteral("WlrScreenGrabber"), -1,
                                   QString::fromStdString(reason)};
      return result;
    }
    screencopy_ = std::make_unique<Screencopy>(*connection_);
  }
  Screencopy::Result copied = copyRegion(*connection_, *screencopy_, region);
  result.image = copied.image;
  result.error = copied.error;
  return result;
}

GrabResult WlrScreenGrabber::grabWindow(WindowId window) {
  const std::optional<QRect> bounds = windowBounds_ ? windowBounds_(window) : std::nullopt;
  if (!bounds || bounds->isEmpty()) {
    GrabResult result;
    result.error = PlatformError{PlatformError::Kind::noWindow, QStringLiteral("WlrScreenGrabber"), -3,
                                 QStringLiteral("no window %1 on the screen").arg(window)};
    return result;
  }
  return grabRegion(*bounds);
}

}  // namespace rollagram::platform::wayland
