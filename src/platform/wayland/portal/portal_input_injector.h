#pragma once

#include <QPoint>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/input_injector.h"
#include "platform/types.h"
#include "platform/wayland/timed_event_queue.h"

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
  // How long the desktop's dialog takes to go from the screen after it was answered.
  static constexpr std::chrono::milliseconds kDialogGone{700};

  PortalInputInjector();
  ~PortalInputInjector() override;

  bool postWheel(QPoint location, double deltaYPixels) override;
  bool postKey(std::uint16_t macKeyCode, bool isDown) override;
  // Other keyboards' modifiers are not visible to us; the session holds none but those it pressed.
  bool modifiersHeld() override { return false; }
  void releaseModifiers() override {}
  // Opens the remote-desktop session now (the desktop's dialog, unless it remembers) and waits
  // until the dialog is gone from the screen.
  std::optional<PlatformError> prepare() override;
  bool movePointer(QPoint location);
  std::optional<QPoint> lastPointerLocation();

 private:
  using Clock = TimedEventQueue::Clock;
  // On the sender thread; the reason when there is no session.
  std::optional<PlatformError> ensureSession();

  std::mutex mutex_;
  std::optional<QPoint> pointerAt_;
  bool stopping_ = false;
  bool sessionRefused_ = false;                 // the user said no: not asked again for this run
  std::unique_ptr<PortalCastSession> session_;  // used on the sender thread only
  TimedEventQueue queue_;                       // last: its thread ends before the members above
};

}  // namespace rollagram::platform::wayland
