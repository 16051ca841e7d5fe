#pragma once

#include <QPoint>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/input_injector.h"
#include "platform/wayland/timed_event_queue.h"

namespace rollagram::platform::wayland {

class Connection;
class MutterRemoteSession;

// Wheel steps and keys through a mutter remote-desktop session: NotifyPointerMotionAbsolute on a
// screen-cast stream of the whole layout aims the pointer, NotifyPointerAxisDiscrete turns the
// wheel, NotifyKeyboardKeysym presses keys. Calls queue the events and return; a sender thread
// makes the session on first use and posts the events in order at their times, because mutter
// drops a wheel step that comes right after the pointer moved: the first step at a new place
// waits kSettleAfterMotion after the motion.
class MutterInputInjector final : public InputInjector {
 public:
  static constexpr std::chrono::milliseconds kSettleAfterMotion{300};
  // Between two key events, as between a real key's press and release: GTK loses keys that
  // come in one burst.
  static constexpr std::chrono::milliseconds kKeyGap{30};

  explicit MutterInputInjector(Connection& connection);
  ~MutterInputInjector() override;

  bool postWheel(QPoint location, double deltaYPixels) override;
  bool postKey(std::uint16_t macKeyCode, bool isDown) override;
  // Other keyboards' modifiers are not visible to us; the session holds none but those it pressed.
  bool modifiersHeld() override { return false; }
  void releaseModifiers() override {}
  bool movePointer(QPoint location);
  // Opens the remote-desktop session now instead of at the first event, and waits for it. mutter
  // delivers no keys from a keyboard added after a window got the focus to that window (it does
  // not move the focus to the new device): opened before an application starts, our Page Down
  // reaches it. False when mutter made no session.
  bool openSession();
  std::optional<QPoint> lastPointerLocation();

 private:
  using Clock = TimedEventQueue::Clock;
  void ensureSession();  // on the sender thread

  Connection& connection_;
  std::mutex mutex_;  // keeps a motion and its wheel steps together
  std::optional<QPoint> pointerAt_;
  std::unique_ptr<MutterRemoteSession> session_;  // used on the sender thread only
  TimedEventQueue queue_;                         // last: its thread ends before the members above
};

}  // namespace rollagram::platform::wayland
