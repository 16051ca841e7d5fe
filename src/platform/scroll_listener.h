#pragma once

#include <functional>

namespace rollagram::platform {

// One scroll-wheel event somebody (the user or an injector) made. Deltas follow the wheel's
// sign: negative is down, towards the end of the content. A wheel click is
// ±kPixelsPerWheelClick pixels and ±1 line; smooth scrolling gives fractional values.
struct ScrollEvent {
  double pixelDeltaY = 0;
  double lineDeltaY = 0;
};

// Listen-only observation of every scroll-wheel event of the session; nothing is consumed or
// changed. Events reach the callback on the main queue (through core::Scheduler::post), in
// order.
class ScrollListener {
 public:
  using Callback = std::function<void(const ScrollEvent& event)>;

  virtual ~ScrollListener() = default;

  // Returns false when listening is impossible (no input-monitoring facility); nothing is
  // delivered then. Starting a running listener fails.
  virtual bool start(Callback callback) = 0;
  // Stops listening; no callback runs after stop() returns (events already queued on the main
  // queue are discarded). Safe when not running.
  virtual void stop() = 0;
  virtual bool isRunning() const = 0;

 protected:
  ScrollListener() = default;
  ScrollListener(const ScrollListener&) = delete;
  ScrollListener& operator=(const ScrollListener&) = delete;
};

}  // namespace rollagram::platform
