#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "core/scheduler.h"
#include "platform/platform.h"
#include "stitch/records.h"

namespace rollagram::capture {

// How far the content under the capture region has scrolled since tracking started, in points:
// read from the target application's accessibility tree when it exposes a scroll area with a
// scrollable range, otherwise summed from every wheel event of the session (the user's and ours).
// All state sits behind one lock; start, poll and stop may be called from any thread, wheel
// events arrive on the main queue.
class ScrollTracker {
 public:
  using TrackMethod = stitch::TrackMethod;

  ScrollTracker(platform::Platform& platform, core::Scheduler& scheduler);
  ~ScrollTracker();
  ScrollTracker(const ScrollTracker&) = delete;
  ScrollTracker& operator=(const ScrollTracker&) = delete;

  // Chooses the method and resets the position. Ignored (pid included) while tracking.
  void startTracking(std::int32_t pid);
  // (position in points, method); (0, unknown) when not tracking.
  std::pair<double, TrackMethod> currentScrollY();
  void stopTracking();

  // The position without polling: the wheel sum under the event method, the last reported
  // position otherwise. Changes nothing.
  double peekScrollY() const;

  TrackMethod activeMethod() const;
  std::int32_t targetPid() const;
  bool isTracking() const;
  double lastScrollY() const;
  double scrollVelocity() const;
  double cgEventAccumulatedY() const;
  // The focused scroll area: bottom edge in points from the bottom of the screen, and height.
  int viewportY() const;
  int viewportHeight() const;

 private:
  struct State;

  platform::Platform& platform_;
  core::Scheduler& scheduler_;
  std::shared_ptr<State> state_;
};

}  // namespace rollagram::capture
