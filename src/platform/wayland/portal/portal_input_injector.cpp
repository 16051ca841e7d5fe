#include "platform/wayland/portal/portal_input_injector.h"

#include <cmath>
#include <cstdio>
#include <future>
#include <thread>

#include "platform/wayland/portal/portal_cast_session.h"
#include "platform/x11/key_map.h"

namespace rollagram::platform::wayland {

namespace {

void sendMotion(PortalCastSession* session, QPoint location) {
  if (session == nullptr) return;
  const PortalCastSession::Stream* stream = session->streamFor(QRect(location, QSize(1, 1)));
  // The middle of the pixel: stream coordinates are rounded down.
  if (stream != nullptr) session->movePointer(*stream, QPointF(location - stream->area.topLeft()) + QPointF(0.5, 0.5));
}

}  // namespace

PortalInputInjector::PortalInputInjector() : queue_({}, {}, [this] { session_.reset(); }) {}

PortalInputInjector::~PortalInputInjector() {
  std::lock_guard lock(mutex_);
  stopping_ = true;  // what is still queued goes out only to a session already open
}

bool PortalInputInjector::movePointer(QPoint location) {
  std::lock_guard lock(mutex_);
  pointerAt_ = location;
  queue_.post(Clock::now(), [this, location] {
    ensureSession();
    sendMotion(session_.get(), location);
  });
  return true;
}

std::optional<QPoint> PortalInputInjector::lastPointerLocation() {
  std::lock_guard lock(mutex_);
  return pointerAt_;
}

bool PortalInputInjector::postWheel(QPoint location, double deltaYPixels) {
  if (!std::isfinite(deltaYPixels)) return false;
  const int clicks = std::max(1, static_cast<int>(std::lround(std::abs(deltaYPixels) / kPixelsPerWheelClick)));
  // The portal's steps grow downwards; our deltas are negative towards the end of the content.
  const int direction = deltaYPixels < 0 ? 1 : -1;
  std::lock_guard lock(mutex_);
  if (sessionRefused_) return false;
  Clock::time_point wheelAt = Clock::now();
  if (pointerAt_ != location) {
    pointerAt_ = location;
    wheelAt = queue_.post(wheelAt, [this, location] {
      ensureSession();
      sendMotion(session_.get(), location);
    }) + kSettleAfterMotion;
  }
  for (int click = 0; click < clicks; ++click) {
    queue_.post(wheelAt, [this, direction] {
      ensureSession();
      if (session_) session_->scrollDiscrete(direction);
    });
  }
  return true;
}

bool PortalInputInjector::postKey(std::uint16_t macKeyCode, bool isDown) {
  const unsigned long keysym = x11::keysymForMacKeyCode(macKeyCode);
  if (keysym == 0) return false;
  std::lock_guard lock(mutex_);
  if (sessionRefused_) return false;
  queue_.postSpaced(kKeyGap, [this, keysym, isDown] {
    ensureSession();
    if (session_) session_->keysym(static_cast<std::uint32_t>(keysym), isDown);
  });
  return true;
}

std::optional<PlatformError> PortalInputInjector::prepare() {
  auto opened = std::make_shared<std::promise<std::optional<PlatformError>>>();
  std::future<std::optional<PlatformError>> result = opened->get_future();
  {
    std::lock_guard lock(mutex_);
    sessionRefused_ = false;  // asked again for a new capture
  }
  queue_.post(Clock::now(), [this, opened] { opened->set_value(ensureSession()); });
  return result.get();
}

std::optional<PlatformError> PortalInputInjector::ensureSession() {
  // Opened when first needed: only a capture that scrolls by itself needs the user's leave to send
  // input, and the desktop may ask for it each time.
  {
    std::lock_guard lock(mutex_);
    if (session_) return std::nullopt;
    if (sessionRefused_ || stopping_)
      return PlatformError{PlatformError::Kind::failed, QStringLiteral("PortalInput"), -1,
                           QStringLiteral("no remote-desktop session")};
  }
  const Clock::time_point before = Clock::now();
  PlatformError problem;
  std::unique_ptr<PortalCastSession> session =
      PortalCastSession::open(PortalCastSession::Input::pointerAndKeyboard, &problem);
  // The dialog fades out for a moment; nothing of it may be recorded.
  if (session && session->askedUser()) std::this_thread::sleep_for(kDialogGone);
  // The events after this one keep their distance from it (a wheel step its settle time).
  const Clock::duration opening = Clock::now() - before;
  queue_.delayQueued(opening);
  std::lock_guard lock(mutex_);
  session_ = std::move(session);
  sessionRefused_ = !session_;
  if (!session_) return problem;
  return std::nullopt;
}

}  // namespace rollagram::platform::wayland
