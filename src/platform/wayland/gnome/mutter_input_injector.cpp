#include "platform/wayland/gnome/mutter_input_injector.h"

#include <cmath>

#include "platform/wayland/gnome/mutter_capture.h"
#include "platform/wayland/gnome/mutter_session.h"
#include "platform/x11/key_map.h"

namespace rollagram::platform::wayland {

namespace {

void sendMotion(MutterRemoteSession* session, QPoint location) {
  // The middle of the pixel: mutter rounds stream coordinates down.
  if (session) session->movePointer(QPointF(location - session->area().topLeft()) + QPointF(0.5, 0.5));
}

}  // namespace

MutterInputInjector::MutterInputInjector(Connection& connection) : connection_(connection) {
  sender_ = std::thread(&MutterInputInjector::run, this);
}

MutterInputInjector::~MutterInputInjector() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (sender_.joinable()) sender_.join();
}

void MutterInputInjector::enqueue(Clock::time_point at, std::function<void(MutterRemoteSession*)> send) {
  // Events keep their order: none is sent before the one queued ahead of it.
  if (at < lastQueued_) at = lastQueued_;
  lastQueued_ = at;
  queue_.push_back({at, std::move(send)});
  wake_.notify_all();
}

bool MutterInputInjector::openSession() {
  auto opened = std::make_shared<std::promise<bool>>();
  std::future<bool> result = opened->get_future();
  {
    std::lock_guard lock(mutex_);
    enqueue(Clock::now(), [opened](MutterRemoteSession* session) { opened->set_value(session != nullptr); });
  }
  return result.get();
}

bool MutterInputInjector::movePointer(QPoint location) {
  std::lock_guard lock(mutex_);
  pointerAt_ = location;
  enqueue(Clock::now(), [location](MutterRemoteSession* session) { sendMotion(session, location); });
  return true;
}

std::optional<QPoint> MutterInputInjector::lastPointerLocation() {
  std::lock_guard lock(mutex_);
  return pointerAt_;
}

bool MutterInputInjector::postWheel(QPoint location, double deltaYPixels) {
  if (!std::isfinite(deltaYPixels)) return false;
  const int clicks = std::max(1, static_cast<int>(std::lround(std::abs(deltaYPixels) / kPixelsPerWheelClick)));
  // mutter's steps grow downwards; our deltas are negative towards the end of the content.
  const int direction = deltaYPixels < 0 ? 1 : -1;
  std::lock_guard lock(mutex_);
  Clock::time_point wheelAt = Clock::now();
  if (pointerAt_ != location) {
    pointerAt_ = location;
    enqueue(wheelAt, [location](MutterRemoteSession* session) { sendMotion(session, location); });
    wheelAt = lastQueued_ + kSettleAfterMotion;
  }
  for (int click = 0; click < clicks; ++click) {
    enqueue(wheelAt, [direction](MutterRemoteSession* session) {
      if (session) session->scrollDiscrete(direction);
    });
  }
  return true;
}

bool MutterInputInjector::postKey(std::uint16_t macKeyCode, bool isDown) {
  const unsigned long keysym = x11::keysymForMacKeyCode(macKeyCode);
  if (keysym == 0) return false;
  std::lock_guard lock(mutex_);
  enqueue(std::max(Clock::now(), lastQueued_ + kKeyGap), [keysym, isDown](MutterRemoteSession* session) {
    if (session) session->keysym(static_cast<std::uint32_t>(keysym), isDown);
  });
  return true;
}

void MutterInputInjector::ensureSession() {
  // Made on first use: mutter shows the user that the screen is shared while it runs, which a
  // one-shot capture has no need for.
  if (session_) return;
  const Clock::time_point before = Clock::now();
  const QRect layout = layoutBoundsOf(connection_);
  if (!layout.isEmpty())
    session_ = MutterRemoteSession::open(layout, MutterRemoteSession::Input::pointerAndKeyboard, false, nullptr);
  // The events after this one keep their distance from it (a wheel step its settle time).
  const Clock::duration opening = Clock::now() - before;
  std::lock_guard lock(mutex_);
  for (Event& later : queue_) later.at += opening;
  lastQueued_ += opening;
}

void MutterInputInjector::run() {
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
    ensureSession();
    event.send(session_.get());
    lock.lock();
  }
  lock.unlock();
  session_.reset();
}

}  // namespace rollagram::platform::wayland
