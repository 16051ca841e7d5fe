#include "capture/scroll_injector.h"

#include "capture/coordinates.h"
#include "capture/target_window.h"
#include "core/log.h"

namespace rollagram::capture {

namespace {

namespace keycode = platform::keycode;

constexpr double kHomeSettleSeconds = 0.1;
constexpr int kPageUpPresses = 20;
constexpr double kPageUpIntervalSeconds = 0.03;
constexpr double kTopSettleSeconds = 0.4;
constexpr double kFocusWaitSeconds = 0.5;
constexpr double kFocusPollSeconds = 0.02;

const char* keyName(std::uint16_t key) {
  switch (key) {
    case keycode::kPageDown:
      return "PageDown";
    case keycode::kPageUp:
      return "PageUp";
    case keycode::kDownArrow:
      return "ArrowDown";
    case keycode::kUpArrow:
      return "ArrowUp";
    default:
      return "key";
  }
}

void logKeySent(const std::string& label, std::int32_t pid) {
  core::Log::system(core::format("[rollagram] %s sent (pid=%d)", label.c_str(), pid));
}

}  // namespace

ScrollInjector::ScrollInjector(platform::Platform& platform, core::Scheduler& scheduler)
    : state_(std::make_shared<State>(platform, scheduler)) {}

void ScrollInjector::finish(const std::shared_ptr<State>& state, Completion done) {
  if (done) state->scheduler.post(std::move(done));
}

void ScrollInjector::injectStep(const ScrollStep& step, QPointF point, Completion done) {
  const int count = std::max(1, step.amount);
  switch (step.mode) {
    case ScrollMode::scrollWheel: {
      const QPoint pixels = ScreenGeometry::of(state_->platform.windowSystem()).pointToPixels(point);
      wheelStep(state_, pixels, step.backwards ? -kWheelDeltaPixels : kWheelDeltaPixels, count, std::move(done));
      return;
    }
    case ScrollMode::pageDown:
      keyStep(state_, step.backwards ? keycode::kPageUp : keycode::kPageDown, count, std::move(done));
      return;
    case ScrollMode::arrowDown:
      keyStep(state_, step.backwards ? keycode::kUpArrow : keycode::kDownArrow, count, std::move(done));
      return;
  }
}

void ScrollInjector::wheelStep(const std::shared_ptr<State>& state, QPoint pixels, double delta, int remaining,
                               Completion done) {
  if (!state->platform.inputInjector().postWheel(pixels, delta)) {
    core::Log::system("[rollagram] scrollEvent: CGEvent creation FAILED");
  }
  if (remaining <= 1) return finish(state, std::move(done));
  state->scheduler.postAfter(kWheelIntervalSeconds,
                             [state, pixels, delta, remaining, done = std::move(done)]() mutable {
                               wheelStep(state, pixels, delta, remaining - 1, std::move(done));
                             });
}

void ScrollInjector::keyStep(const std::shared_ptr<State>& state, std::uint16_t key, int remaining, Completion done) {
  // A key that cannot be posted is not posted again: the step ends there.
  if (remaining <= 0 || !state->platform.inputInjector().postKey(key, true)) return finish(state, std::move(done));
  state->scheduler.postAfter(kKeyHoldSeconds, [state, key, remaining, done = std::move(done)]() mutable {
    state->platform.inputInjector().postKey(key, false);
    if (remaining <= 1) {
      logKeySent(keyName(key), state->targetPid.load());
      return finish(state, std::move(done));
    }
    keyStep(state, key, remaining - 1, std::move(done));
  });
}

void ScrollInjector::focusWindowAt(QPointF point, Completion ready) {
  platform::WindowSystem& windows = state_->platform.windowSystem();
  const auto target = targetWindowAt(windows, point);
  const std::optional<platform::WindowId> focused = windows.focusedWindow();
  if (!target || focused == target->id) return finish(state_, std::move(ready));
  if (!state_->focusToRestore) state_->focusToRestore = focused.value_or(0);
  if (windows.activateWindow(target->id))
    core::Log::system(core::format("[rollagram] autoScroll: focused window 0x%x for key scrolling", target->id));
  awaitFocus(state_, target->id, state_->scheduler.now() + kFocusWaitSeconds, std::move(ready));
}

void ScrollInjector::awaitFocus(const std::shared_ptr<State>& state, platform::WindowId target, double deadline,
                                Completion ready) {
  if (state->platform.windowSystem().focusedWindow() == target || state->scheduler.now() >= deadline)
    return finish(state, std::move(ready));
  state->scheduler.postAfter(kFocusPollSeconds, [state, target, deadline, ready = std::move(ready)]() mutable {
    awaitFocus(state, target, deadline, std::move(ready));
  });
}

void ScrollInjector::giveBackFocus() {
  if (state_->focusToRestore && *state_->focusToRestore != 0)
    state_->platform.windowSystem().activateWindow(*state_->focusToRestore);
  state_->focusToRestore.reset();
}

void ScrollInjector::scrollToTop(QPointF point, Completion completion) {
  auto state = state_;
  focusWindowAt(point, [state, completion = std::move(completion)]() mutable {
    auto& injector = state->platform.inputInjector();
    if (injector.postKey(keycode::kHome, true)) injector.postKey(keycode::kHome, false);
    state->scheduler.postAfter(kHomeSettleSeconds, [state, completion = std::move(completion)]() mutable {
      pageUpStep(state, 0, std::move(completion));
    });
  });
}

void ScrollInjector::pageUpStep(const std::shared_ptr<State>& state, int index, Completion completion) {
  auto& injector = state->platform.inputInjector();
  if (injector.postKey(keycode::kPageUp, true)) injector.postKey(keycode::kPageUp, false);
  if (index + 1 < kPageUpPresses) {
    state->scheduler.postAfter(kPageUpIntervalSeconds, [state, index, completion = std::move(completion)]() mutable {
      pageUpStep(state, index + 1, std::move(completion));
    });
    return;
  }
  state->scheduler.postAfter(kPageUpIntervalSeconds + kTopSettleSeconds,
                             [state, completion = std::move(completion)]() mutable {
                               if (state->focusToRestore && *state->focusToRestore != 0)
                                 state->platform.windowSystem().activateWindow(*state->focusToRestore);
                               state->focusToRestore.reset();
                               finish(state, std::move(completion));
                             });
}

}  // namespace rollagram::capture
