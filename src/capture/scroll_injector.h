#pragma once

#include <QPointF>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "capture/auto_scroll_controller.h"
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
  static constexpr double kWheelDeltaPixels = -100.0;  // one click towards the end of the content
  static constexpr double kWheelIntervalSeconds = 0.03;
  static constexpr double kKeyHoldSeconds = 0.015;

  ScrollInjector(platform::Platform& platform, core::Scheduler& scheduler);

  // Process id of the application that owns the window under the capture region; 0 when
  // unknown. Only diagnostics use it: events are never addressed to a process.
  std::int32_t targetPid() const { return state_->targetPid.load(); }
  void setTargetPid(std::int32_t pid) { state_->targetPid.store(pid); }

  // One auto-scroll step: `step.amount` wheel clicks at `point` (points, origin top-left) 0.03 s
  // apart, or as many Page Down or Down Arrow presses (each held 0.015 s); backwards: wheel up,
  // Page Up, Up Arrow. Keys go to the focused window. `done` runs after the last event.
  void injectStep(const ScrollStep& step, QPointF point, Completion done = {});
  // Keys go to the focused window, which while a capture starts is often one of ours (the
  // selection overlay, the tray menu). Gives the keyboard focus to the window under `point`
  // (points, origin top-left) unless it has it, and runs `ready` once the window system has moved
  // it there (or after half a second if it never does), with or without a window manager.
  void focusWindowAt(QPointF point, Completion ready);
  // Gives the focus back to the window that had it before the first focusWindowAt.
  void giveBackFocus();

  // The window under `point` gets the focus; then Home and twenty Page Up presses 0.03 s apart;
  // the focus goes back and `completion` runs about 1.1 s after the focus arrived.
  void scrollToTop(QPointF point, Completion completion);

 private:
  struct State {
    State(platform::Platform& p, core::Scheduler& s) : platform(p), scheduler(s) {}
    platform::Platform& platform;
    core::Scheduler& scheduler;
    std::atomic<std::int32_t> targetPid{0};
    std::optional<platform::WindowId> focusToRestore;  // 0: nothing had the focus
  };

  static void wheelStep(const std::shared_ptr<State>& state, QPoint pixels, double delta, int remaining,
                        Completion done);
  static void keyStep(const std::shared_ptr<State>& state, std::uint16_t key, int remaining, Completion done);
  static void pageUpStep(const std::shared_ptr<State>& state, int index, Completion completion);
  static void awaitFocus(const std::shared_ptr<State>& state, platform::WindowId target, double deadline,
                         Completion ready);
  static void finish(const std::shared_ptr<State>& state, Completion done);

  std::shared_ptr<State> state_;
};

}  // namespace rollagram::capture
