#pragma once

#include <QPoint>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/input_injector.h"
#include "platform/wayland/timed_event_queue.h"

struct zwlr_virtual_pointer_v1;
struct zwp_virtual_keyboard_v1;

namespace rollagram::platform::wayland {

class Connection;

// Wheel and key events through a virtual pointer (wlr-virtual-pointer) and a virtual keyboard
// (virtual-keyboard-unstable-v1) on a connection of its own. Calls queue the events and return;
// a sender thread posts them in order at their times, because a compositor drops a wheel step
// that comes right after the pointer entered a window: the first step at a new place waits
// kSettleAfterMotion after the motion.
class WlrInputInjector final : public InputInjector {
 public:
  static constexpr std::chrono::milliseconds kSettleAfterMotion{120};

  explicit WlrInputInjector(std::string displayName);
  ~WlrInputInjector() override;

  // Whether the compositor gave us a virtual pointer / keyboard.
  bool hasPointer() const;
  bool hasKeyboard() const { return keyboard_ != nullptr; }

  bool postWheel(QPoint location, double deltaYPixels) override;
  bool postKey(std::uint16_t macKeyCode, bool isDown) override;
  // Other keyboards' modifiers are not visible to a Wayland client; ours never holds one.
  bool modifiersHeld() override { return false; }
  void releaseModifiers() override;
  // Moves the pointer (queued like the other events).
  bool movePointer(QPoint location);
  // The last place the pointer was sent to; nothing before the first.
  std::optional<QPoint> lastPointerLocation();

 private:
  using Clock = TimedEventQueue::Clock;
  void ensurePointer();  // on the sender thread
  void sendMotion(QPoint location);
  std::uint32_t millis() const;

  std::unique_ptr<Connection> connection_;
  zwlr_virtual_pointer_v1* pointer_ = nullptr;  // made by the sender thread on first use
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
  Clock::time_point started_ = Clock::now();

  std::mutex mutex_;  // keeps a motion and its wheel steps together
  std::optional<QPoint> pointerAt_;
  std::unique_ptr<TimedEventQueue> queue_;  // none when the compositor refused our devices
};

}  // namespace rollagram::platform::wayland
