#pragma once

#include <QPointF>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/scheduler.h"
#include "platform/platform.h"

namespace rollagram::capture {

// Makes the application under the capture region scroll by posting synthetic input like real
// hardware input: wheel events reach the window under their location, keys the focused window.
// Every sequence keeps its timing through the scheduler (nothing sleeps) and calls its
// completion on the main queue once its last wait is over.
class ScrollInjector {
 public:
  using Completion = std::function<void()>;

  // "rgm1" as a big-endian number: labels our wheel events for observers that can read it.
  // X11 synthetic events carry no user data, so the platform posts events without it.
  static constexpr std::int64_t kEventMarker = 0x72676D31;
  static constexpr double kWheelDeltaPixels = -100.0;  // one step towards the end of the content
  static constexpr int kWheelEventsPerBurst = 3;
  static constexpr double kWheelIntervalSeconds = 0.2;
  static constexpr double kPageDownHoldSeconds = 0.02;
  static constexpr double kArrowDownHoldSeconds = 0.015;

  ScrollInjector(platform::Platform& platform, core::Scheduler& scheduler);

  // Process id of the application that owns the window under the capture region; 0 when
  // unknown. Only diagnostics use it: events are never addressed to a process.
  std::int32_t targetPid() const { return state_->targetPid.load(); }
  void setTargetPid(std::int32_t pid) { state_->targetPid.store(pid); }

  // Three wheel events of 100 pixels downward at `point` (points, origin top-left), 0.2 s
  // apart; done about 0.4 s after the call.
  void injectScrollWheel(QPointF point, Completion done = {});
  // One Page Down press (held 0.02 s).
  void injectPageDown(Completion done = {});
  // `count` Down Arrow presses (each held 0.015 s, no pause between presses).
  void injectArrowDown(int count, Completion done = {});
  // Home, then twenty Page Up presses 0.03 s apart; `completion` about 1.1 s after the call.
  void scrollToTop(Completion completion);

 private:
  struct State {
    State(platform::Platform& p, core::Scheduler& s) : platform(p), scheduler(s) {}
    platform::Platform& platform;
    core::Scheduler& scheduler;
    std::atomic<std::int32_t> targetPid{0};
  };

  static void wheelStep(const std::shared_ptr<State>& state, QPoint pixels, int index, Completion done);
  static void arrowStep(const std::shared_ptr<State>& state, int index, int count, Completion done);
  static void pageUpStep(const std::shared_ptr<State>& state, int index, Completion completion);
  static void finish(const std::shared_ptr<State>& state, Completion done);

  std::shared_ptr<State> state_;
};

}  // namespace rollagram::capture
