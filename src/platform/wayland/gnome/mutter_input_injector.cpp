#include "platform/wayland/gnome/mutter_input_injector.h"

#include <cmath>
#include <future>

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

MutterInputInjector::MutterInputInjector(Connection& connection)
    : connection_(connection), queue_([this] { ensureSession(); }, {}, [this] { session_.reset(); }) {}

MutterInputInjector::~MutterInputInjector() = default;

bool MutterInputInjector::openSession() {
  auto opened = std::make_shared<std::promise<bool>>();
  std::future<bool> result = opened->get_future();
  queue_.post(Clock::now(), [this, opened] { opened->set_value(session_ != nullptr); });
  return result.get();
}

bool MutterInputInjector::movePointer(QPoint location) {
  std::lock_guard lock(mutex_);
  pointerAt_ = location;
  queue_.post(Clock::now(), [this, location] { sendMotion(session_.get(), location); });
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
    wheelAt = queue_.post(wheelAt, [this, location] { sendMotion(session_.get(), location); }) + kSettleAfterMotion;
  }
  for (int click = 0; click < clicks; ++click) {
    queue_.post(wheelAt, [this, direction] {
      if (session_) session_->scrollDiscrete(direction);
    });
  }
  return true;
}

bool MutterInputInjector::postKey(std::uint16_t macKeyCode, bool isDown) {
  const unsigned long keysym = x11::keysymForMacKeyCode(macKeyCode);
  if (keysym == 0) return false;
  queue_.postSpaced(kKeyGap, [this, keysym, isDown] {
    if (session_) session_->keysym(static_cast<std::uint32_t>(keysym), isDown);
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
  queue_.delayQueued(Clock::now() - before);
}

}  // namespace rollagram::platform::wayland
