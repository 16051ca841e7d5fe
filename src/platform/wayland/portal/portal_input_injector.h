#pragma once

#include <QPoint>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/input_injector.h"

namespace rollagram::platform::wayland {

class PortalCastSession;

// Wheel steps and keys through a remote-desktop session of the desktop portal: the pointer is
// aimed with NotifyPointerMotionAbsolute on the shared monitor's stream, the wheel turned with
// NotifyPointerAxisDiscrete, keys pressed with NotifyKeyboardKeysym. Calls queue the events and
// return; a sender thread opens the session on first use (the desktop asks the user, unless it
// remembers an earlier answer) and posts the events in order at their times: the first wheel
// step at a new place waits kSettleAfterMotion after the motion, as compositors drop a step that
// comes right after the pointer moved.
class PortalInputInjector final : public InputInjector {
 public:
  static constexpr std::chrono::milliseconds kSettleAfterMotion{300};
  // Between two key events, as between a real key's press and release.
  static constexpr std::chrono::milliseconds kKeyGap{30};

  PortalInputInjector();
  ~PortalInputInjector() override;

  bool postWheel(QPoint location, double deltaYPixels) override;
  bool postKey(std::uint16_t macKeyCode, bool isDown) override;
  // Other keyboards' modifiers are not visible to us; the session holds none but those it pressed.
  bool modifiersHeld() override { return false; }
  void releaseModifiers() override {}
  bool movePointer(QPoint location);
  std::optional<QPoint> lastPointerLocation();

 private:
  using Clock = std::chrono::steady_clock;
  struct Event {
    Clock::time_point at;
    std::function<void(PortalCastSession*)> send;
  };
  void enqueue(Clock::time_point at, std::function<void(PortalCastSession*)> send);
  void run();
  void ensureSession();  // on the sender thread

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Event> queue_;
  Clock::time_point lastQueued_{};
  std::optional<QPoint> pointerAt_;
  bool stopping_ = false;
  bool sessionRefused_ = false;                 // the user said no: not asked again for this run
  std::unique_ptr<PortalCastSession> session_;  // used on the sender thread only
  std::thread sender_;
};

}  // namespace rollagram::platform::wayland
