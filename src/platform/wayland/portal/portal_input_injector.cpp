#include "platform/wayland/portal/portal_input_injector.h"

#include <cmath>
#include <cstdio>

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

PortalInputInjector::PortalInputInjector() { sender_ = std::thread(&PortalInputInjector::run, this); }

PortalInputInjector::~PortalInputInjector() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (sender_.joinable()) sender_.join();
}

void PortalInputInjector::enqueue(Clock::time_point at, std::function<void(PortalCastSession*)> send) {
  // Events keep their order: none is sent before the one queued ahead of it.
  if (at < lastQueued_) at = lastQueued_;
  lastQueued_ = at;
  queue_.push_back({at, std::move(send)});
  wake_.notify_all();
}

bool PortalInputInjector::movePointer(QPoint location) {
  std::lock_guard lock(mutex_);
  pointerAt_ = location;
  enqueue(Clock::now(), [location](PortalCastSession* session) { sendMotion(session, location); });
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
    enqueue(wheelAt, [location](PortalCastSession* session) { sendMotion(session, location); });
    wheelAt = lastQueued_ + kSettleAfterMotion;
  }
  for (int click = 0; click < clicks; ++click) {
    enqueue(wheelAt, [direction](PortalCastSession* session) {
      if (session) session->scrollDiscrete(direction);
    });
  }
  return true;
}

bool PortalInputInjector::postKey(std::uint16_t macKeyCode, bool isDown) {
  const unsigned long keysym = x11::keysymForMacKeyCode(macKeyCode);
  if (keysym == 0) return false;
  std::lock_guard lock(mutex_);
  if (sessionRefused_) return false;
  enqueue(std::max(Clock::now(), lastQueued_ + kKeyGap), [keysym, isDown](PortalCastSession* session) {
    if (session) session->keysym(static_cast<std::uint32_t>(keysym), isDown);
  });
  return true;
}

std::optional<PlatformError> PortalInputInjector::prepare() {
  auto opened = std::make_shared<std::promise<std::optional<PlatformError>>>();
  std::future<std::optional<PlatformError>> result = opened->get_future();
  {
    std::lock_guard lock(mutex_);
    sessionRefused_ = false;  // asked again for a new capture
    queue_.push_back({Clock::now(), nullptr});
    queue_.back().open = opened;
    wake_.notify_all();
  }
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
  std::lock_guard lock(mutex_);
  session_ = std::move(session);
  sessionRefused_ = !session_;
  for (Event& later : queue_) later.at += opening;
  lastQueued_ += opening;
  if (!session_) return problem;
  return std::nullopt;
}

void PortalInputInjector::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopping_ && queue_.empty()) break;
    if (queue_.empty()) {
      wake_.wait(lock);
      continue;
    }
    const Clock::time_point at = queue_.front().at;
    if (!stopping_ && Clock::now() < at) {
      wake_.wait_until(lock, at);
      continue;
    }
    Event event = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    std::optional<PlatformError> problem = ensureSession();
    if (event.open) event.open->set_value(problem);
    if (event.send) event.send(session_.get());
    lock.lock();
  }
  lock.unlock();
  session_.reset();
}

}  // namespace rollagram::platform::wayland
