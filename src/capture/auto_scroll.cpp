// Auto-scroll in CaptureSession: scrolls the application under the region one step at a time,
// waits for the picture to settle, measures it against the last frame kept by the stitcher's
// rules, and lets the decision function (auto_scroll_controller.h) say what happens next.

#include <unistd.h>

#include <cmath>

#include "capture/capture_session.h"
#include "capture/coordinates.h"
#include "capture/target_window.h"
#include "core/log.h"
#include "core/texts.h"

namespace rollagram::capture {

namespace {

// A picture is settled when no new frame has come for this long (the stream delivers changes at
// five frames a second; a smooth scroll or a fading indicator keeps delivering).
constexpr double kQuietSeconds = 0.45;
constexpr double kMaxSettleSeconds = 2.0;
constexpr double kSettlePollSeconds = 0.05;
constexpr double kBetweenStepsSeconds = 0.05;
// The picture the capture ends with: unchanged for this long (toolkits fade their shading and
// indicators after about two seconds), or whatever shows after the longer wait.
constexpr double kFinalQuietSeconds = 2.5;
constexpr double kFinalSettleSeconds = 5.0;
// Modifier keys still held from the hotkey are waited for this long, then let go of.
constexpr double kModifierWaitSeconds = 1.5;

// Applications that draw in helper processes: their windows' process does not receive input, so
// events go to whatever is under the pointer.
constexpr const char* kMultiProcessIdentifiers[] = {"safari", "chrome", "firefox", "electron",
                                                    "vscode", "slack",  "discord", "brave"};

}  // namespace

QPointF CaptureSession::regionCentre() const {
  const ScreenGeometry geometry = ScreenGeometry::of(platform_.windowSystem());
  const QPointF centre = captureRegion_.center();
  return {centre.x(), geometry.heightPoints() - centre.y()};
}

std::optional<std::int32_t> CaptureSession::findPidAtPoint(QPointF point) {
  const auto window = targetWindowAt(platform_.windowSystem(), point);
  if (!window) return std::nullopt;
  if (const auto identifier = platform_.windowSystem().identifierOfProcess(window->pid)) {
    const QString lower = identifier->toLower();
    for (const char* name : kMultiProcessIdentifiers) {
      if (lower.contains(QLatin1String(name))) {
        core::Log::system(core::format("[rollagram] findPidAtPoint: %s is multi-process, using global post",
                                       qPrintable(*identifier)));
        return std::nullopt;
      }
    }
  }
  return window->pid;
}

void CaptureSession::preStartTargeting() {
  const QPointF centre = regionCentre();
  if (const auto pid = findPidAtPoint(centre)) {
    scrollInjector_.setTargetPid(*pid);
    core::Log::system(
        core::format("[rollagram] pre-startCapture: target PID=%d at (%.0f,%.0f)", *pid, centre.x(), centre.y()));
  }
}

void CaptureSession::startAutoScroll() {
  autoScrollActive_ = true;
  stepInFlight_ = false;
  autoScrollStartTime_ = scheduler_.now();
  autoScrollState_ = initialAutoScrollState(0);

  platform::WindowSystem& windows = platform_.windowSystem();
  const QPointF centre = regionCentre();
  savedCursorPosition_ = windows.pointerLocation();
  windows.warpPointer(ScreenGeometry::of(windows).pointToPixels(centre));
  if (const auto pid = findPidAtPoint(centre)) {
    scrollInjector_.setTargetPid(*pid);
    core::Log::system(
        core::format("[rollagram] autoScroll: target PID=%d at (%.0f,%.0f)", *pid, centre.x(), centre.y()));
  } else {
    core::Log::system(core::format("[rollagram] autoScroll: no layer-0 window at (%.0f,%.0f), injection untargeted",
                                   centre.x(), centre.y()));
  }
  if (onOverlayMousePassthrough) onOverlayMousePassthrough(true);
  core::Log::system("[rollagram] autoScroll started (scrollWheel, cursor warped)");
}

void CaptureSession::stopAutoScroll() {
  autoScrollActive_ = false;
  stepInFlight_ = false;
  if (onOverlayMousePassthrough) onOverlayMousePassthrough(false);
  if (savedCursorPosition_) {
    platform_.windowSystem().warpPointer(*savedCursorPosition_);
    savedCursorPosition_.reset();
  }
  scrollInjector_.giveBackFocus();
}

// Ends auto-scroll now and the capture right after, from the main queue.
void CaptureSession::endAutoScroll() {
  stopAutoScroll();
  scheduler_.post([self = weak()] {
    if (auto session = self.lock()) session->stop();
  });
}

void CaptureSession::autoScrollFrame(const QImage& image, double timestamp) {
  (void)image;
  (void)timestamp;  // both are the session's latest frame by now
  lastFrameArrival_ = scheduler_.now();
  if (!capturedFrames_.empty() || stepInFlight_) return;  // between steps, frames only update the preview
  // The first picture is the start of the capture, taken once the screen has settled as after
  // every step: what was on the screen as the capture began (our selection going away, the
  // application redrawing with the focus given back) must not become the top of the result.
  stepInFlight_ = true;
  awaitSettledFirstPicture(scheduler_.now());
}

void CaptureSession::awaitSettledFirstPicture(double since) {
  if (!isCapturing_ || !autoScrollActive_) return;
  const double now = scheduler_.now();
  if (now - lastFrameArrival_ < kQuietSeconds && now - since < kMaxSettleSeconds) {
    scheduler_.postAfter(kSettlePollSeconds, [self = weak(), since] {
      if (auto session = self.lock()) session->awaitSettledFirstPicture(since);
    });
    return;
  }
  const QImage image = latestFrame_;
  autoScrollState_ = initialAutoScrollState(image.height());
  const auto [y, method] = scrollTracker_.currentScrollY();
  keepFrame(image, y, latestFrameTime_, method, 0);
  status(core::L("autoScroll.progress").arg(capturedFrames_.size()));
  core::Log::system(core::format("[rollagram] autoFrame #0: scrollY=%.1f delta=0.0 total=1 mode=%s settled=%.2fs", y,
                                 scrollModeText(autoScrollState_.step.mode), now - since));
  const double started = scheduler_.now();
  scheduler_.postAfter(kBetweenStepsSeconds, [self = weak(), started] {
    if (auto session = self.lock()) session->beginStep(started);
  });
}

void CaptureSession::beginStep(double modifierWaitStart) {
  if (!isCapturing_ || !autoScrollActive_) return;
  // Keys still held from the hotkey (Ctrl+Shift) would turn a wheel step into zoom or a key step
  // into another command: wait for the user to let go, then let go of them ourselves.
  platform::InputInjector& injector = platform_.inputInjector();
  if (injector.modifiersHeld()) {
    if (scheduler_.now() - modifierWaitStart < kModifierWaitSeconds) {
      scheduler_.postAfter(kSettlePollSeconds, [self = weak(), modifierWaitStart] {
        if (auto session = self.lock()) session->beginStep(modifierWaitStart);
      });
      return;
    }
    core::Log::system("[rollagram] autoScroll: modifier keys still held, releasing them");
    injector.releaseModifiers();
  }
  const ScrollStep step = autoScrollState_.step;
  const QPointF centre = regionCentre();
  platform::WindowSystem& windows = platform_.windowSystem();
  windows.warpPointer(ScreenGeometry::of(windows).pointToPixels(centre));
  auto inject = [self = weak(), step, centre] {
    auto session = self.lock();
    if (!session || !session->autoScrollActive_) return;
    session->scrollInjector_.injectStep(step, centre, [self] {
      auto s = self.lock();
      if (!s || !s->autoScrollActive_) return;
      s->stepInjectedAt_ = s->scheduler_.now();
      s->awaitSettledPicture();
    });
  };
  // Wheel events go to the window under the pointer; keys to the focused window.
  if (step.mode == ScrollMode::scrollWheel) {
    inject();
  } else {
    scrollInjector_.focusWindowAt(centre, inject);
  }
}

void CaptureSession::awaitSettledPicture() {
  if (!isCapturing_ || !autoScrollActive_) return;
  const double now = scheduler_.now();
  const double quiet = now - std::max(lastFrameArrival_, stepInjectedAt_);
  if (quiet < kQuietSeconds && now - stepInjectedAt_ < kMaxSettleSeconds) {
    scheduler_.postAfter(kSettlePollSeconds, [self = weak()] {
      if (auto session = self.lock()) session->awaitSettledPicture();
    });
    return;
  }
  if (!latestFrame_.isNull()) examineStep(latestFrame_);
}

void CaptureSession::examineStep(const QImage& image) {
  const stitch::CapturedFrame& kept = capturedFrames_.back();
  const AutoScrollState& state = autoScrollState_;
  const double perUnit = state.rowsPerUnit[static_cast<std::size_t>(state.step.mode)];
  const int predicted = int(std::lround((state.step.backwards ? -1 : 1) * perUnit * state.step.amount));
  scheduler_.runInBackground(core::Pool::userInitiated, [self = weak(), earlier = kept.image, image, predicted] {
    const stitch::PairMeasurement m = stitch::measureImagePair(earlier, image, predicted);
    auto session = self.lock();
    if (!session) return;
    session->scheduler_.post([self = session->weak(), image, m] {
      if (auto s = self.lock()) s->applyStepDecision(image, m);
    });
  });
}

void CaptureSession::applyStepDecision(const QImage& image, const stitch::PairMeasurement& m) {
  if (!isCapturing_ || !autoScrollActive_) return;
  StepEvidence evidence;
  switch (m.kind) {
    case stitch::PairMeasurement::Kind::moved:
      evidence = {StepEvidence::Kind::moved, m.offset};
      break;
    case stitch::PairMeasurement::Kind::still:
      evidence = {StepEvidence::Kind::still, 0};
      break;
    case stitch::PairMeasurement::Kind::unverified:
      evidence = {StepEvidence::Kind::unproven, 0};
      break;
  }
  AutoScrollState state = autoScrollState_;
  state.framesKept = static_cast<int>(capturedFrames_.size());
  state.elapsedSeconds = scheduler_.now() - autoScrollStartTime_;
  const ScrollStep taken = state.step;
  const AutoScrollDecision d = decideAfterStep(state, evidence, {maxFrames, autoScrollTimeLimitSeconds});
  if (!d.note.empty()) core::Log::system("[rollagram] autoScroll: " + d.note);

  if (d.keepFrame) keepMeasuredFrame(image, m, taken.mode);
  status(core::L("autoScroll.progress").arg(capturedFrames_.size()));
  if (d.next.mode != taken.mode && !d.finish) {
    if (d.next.mode == ScrollMode::pageDown) status(core::L("autoScroll.pageDown"));
    if (d.next.mode == ScrollMode::arrowDown) status(core::L("autoScroll.arrowDown"));
  }
  if (d.finish) {
    if (d.reason == AutoScrollDecision::Reason::nothingScrolls) status(core::L("autoScroll.failed"));
    if (d.reason == AutoScrollDecision::Reason::reachedEnd) {
      awaitFinalPicture(scheduler_.now());
    } else {
      endAutoScroll();
    }
    return;
  }
  autoScrollState_ = d.state;
  scheduler_.postAfter(kBetweenStepsSeconds, [self = weak(), now = scheduler_.now()] {
    if (auto session = self.lock()) session->beginStep(now);
  });
}

// Keeps a frame whose join to the last kept one was measured to decide the step: the stitcher
// takes the join from the table.
void CaptureSession::keepMeasuredFrame(const QImage& image, const stitch::PairMeasurement& m, ScrollMode mode) {
  const stitch::CapturedFrame& last = capturedFrames_.back();
  const double scale = pixelsPerPoint(image);
  const double y = last.scrollY + (scale > 0 ? m.offset / scale : 0);
  keepFrame(image, y, scheduler_.now(), last.method, autoScrollPixelsPerBurst, &m);
  core::Log::system(core::format("[rollagram] autoFrame #%d: scrollY=%.1f delta=%.1f total=%d mode=%s",
                                 int(capturedFrames_.size()) - 1, y, double(m.offset), int(capturedFrames_.size()),
                                 scrollModeText(mode)));
}

// At the end, the steps that found it may have left shading or an indicator on the screen: the
// picture the capture ends with is the one once that has faded.
void CaptureSession::awaitFinalPicture(double since) {
  if (!isCapturing_ || !autoScrollActive_) return;
  const double now = scheduler_.now();
  if (now - std::max(lastFrameArrival_, stepInjectedAt_) < kFinalQuietSeconds && now - since < kFinalSettleSeconds) {
    scheduler_.postAfter(kSettlePollSeconds, [self = weak(), since] {
      if (auto session = self.lock()) session->awaitFinalPicture(since);
    });
    return;
  }
  const stitch::CapturedFrame& last = capturedFrames_.back();
  if (latestFrame_.isNull() || latestFrame_ == last.image) {
    endAutoScroll();
    return;
  }
  scheduler_.runInBackground(core::Pool::userInitiated, [self = weak(), earlier = last.image, image = latestFrame_] {
    const stitch::PairMeasurement m = stitch::measureImagePair(earlier, image, 0);
    auto session = self.lock();
    if (!session) return;
    session->scheduler_.post([self = session->weak(), image, m] {
      auto s = self.lock();
      if (!s || !s->isCapturing_ || !s->autoScrollActive_) return;
      if (m.verified()) s->keepMeasuredFrame(image, m, s->autoScrollState_.step.mode);
      s->endAutoScroll();
    });
  });
}

}  // namespace rollagram::capture
