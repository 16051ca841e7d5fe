#include "capture/scroll_injector.h"

#include "capture/coordinates.h"
#include "core/log.h"

namespace rollagram::capture {

namespace {

namespace keycode = platform::keycode;

constexpr double kHomeSettleSeconds = 0.1;
constexpr int kPageUpPresses = 20;
constexpr double kPageUpIntervalSeconds = 0.03;
constexpr double kTopSettleSeconds = 0.4;

void logKeySent(const std::string& label, std::int32_t pid) {
  core::Log::system(core::format("[rollagram] %s sent (pid=%d)", label.c_str(), pid));
}

}  // namespace

ScrollInjector::ScrollInjector(platform::Platform& platform, core::Scheduler& scheduler)
    : state_(std::make_shared<State>(platform, scheduler)) {}

void ScrollInjector::finish(const std::shared_ptr<State>& state, Completion done) {
  if (done) state->scheduler.post(std::move(done));
}

void ScrollInjector::injectScrollWheel(QPointF point, Completion done) {
  const QPoint pixels = ScreenGeometry::of(state_->platform.windowSystem()).pointToPixels(point);
  wheelStep(state_, pixels, 0, std::move(done));
}

void ScrollInjector::wheelStep(const std::shared_ptr<State>& state, QPoint pixels, int index, Completion done) {
  if (!state->platform.inputInjector().postWheel(pixels, kWheelDeltaPixels)) {
    core::Log::system("[rollagram] scrollEvent: CGEvent creation FAILED");
  }
  if (index + 1 >= kWheelEventsPerBurst) return finish(state, std::move(done));
  state->scheduler.postAfter(kWheelIntervalSeconds, [state, pixels, index, done = std::move(done)]() mutable {
    wheelStep(state, pixels, index + 1, std::move(done));
  });
}

void ScrollInjector::injectPageDown(Completion done) {
  auto& injector = state_->platform.inputInjector();
  if (!injector.postKey(keycode::kPageDown, true)) return finish(state_, std::move(done));
  auto state = state_;
  state_->scheduler.postAfter(kPageDownHoldSeconds, [state, done = std::move(done)]() mutable {
    state->platform.inputInjector().postKey(keycode::kPageDown, false);
    logKeySent("PageDown", state->targetPid.load());
    finish(state, std::move(done));
  });
}

void ScrollInjector::injectArrowDown(int count, Completion done) {
  arrowStep(state_, 0, std::max(0, count), std::move(done));
}

void ScrollInjector::arrowStep(const std::shared_ptr<State>& state, int index, int count, Completion done) {
  // Presses whose key cannot be posted are skipped without a wait.
  while (index < count && !state->platform.inputInjector().postKey(keycode::kDownArrow, true)) ++index;
  if (index >= count) {
    core::Log::system(core::format("[rollagram] injectArrowDown ×%d sent (pid=%d)", count,
                                   static_cast<int>(state->targetPid.load())));
    return finish(state, std::move(done));
  }
  state->scheduler.postAfter(kArrowDownHoldSeconds, [state, index, count, done = std::move(done)]() mutable {
    state->platform.inputInjector().postKey(keycode::kDownArrow, false);
    logKeySent("ArrowDown[" + std::to_string(index) + "]", state->targetPid.load());
    arrowStep(state, index + 1, count, std::move(done));
  });
}

void ScrollInjector::scrollToTop(Completion completion) {
  auto& injector = state_->platform.inputInjector();
  if (injector.postKey(keycode::kHome, true)) injector.postKey(keycode::kHome, false);
  auto state = state_;
  state_->scheduler.postAfter(kHomeSettleSeconds, [state, completion = std::move(completion)]() mutable {
    pageUpStep(state, 0, std::move(completion));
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
  state->scheduler.postAfter(
      kPageUpIntervalSeconds + kTopSettleSeconds,
      [state, completion = std::move(completion)]() mutable { finish(state, std::move(completion)); });
}

}  // namespace rollagram::capture
