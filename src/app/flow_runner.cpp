#include "app/flow_runner.h"

#include <algorithm>

#include "core/log.h"
#include "hotkeys/global_hotkey_manager.h"

namespace rollagram::app {

namespace {

// The scrolling hotkey toggles; a second press this soon after the first is a bounce.
constexpr double kDebounceSeconds = 0.5;

}  // namespace

FlowRunner::FlowRunner(FlowContext& context, hotkeys::GlobalHotkeyManager& hotkeys)
    : context_(context), hotkeys_(hotkeys) {}

FlowRunner::~FlowRunner() {
  *alive_ = false;
  flow_.reset();
  finishing_.clear();
  retired_.clear();
}

std::vector<CaptureFlow*> FlowRunner::flows() const {
  std::vector<CaptureFlow*> all;
  if (flow_) all.push_back(flow_.get());
  for (auto it = finishing_.rbegin(); it != finishing_.rend(); ++it) all.push_back(it->get());
  return all;
}

void FlowRunner::request(const CaptureRequest& request) {
  const char* phaseName = capturePhaseName(phase_);
  if (request.kind == CaptureKind::scrolling) {
    core::Log::system(QStringLiteral("[rollagram] toggleCapture called, state=%1").arg(QLatin1String(phaseName)));
    const double now = context_.scheduler.now();
    if (now - lastToggleTime_ <= kDebounceSeconds) return;
    lastToggleTime_ = now;
    core::Log::system(QStringLiteral("[rollagram] toggleCapture: state=%1").arg(QLatin1String(phaseName)));
  } else if (request.kind == CaptureKind::region) {
    core::Log::system(QStringLiteral("[rollagram] toggleSingleCapture: state=%1").arg(QLatin1String(phaseName)));
  }
  if (modalOpen && modalOpen()) {
    waiting_ = request;
    return;
  }
  if (phase_ == CapturePhase::idle) {
    startFlow(request);
    return;
  }
  if (!flow_) return;
  if (flow_->yieldsTo(request)) {
    flow_->escape();
    if (phase_ == CapturePhase::idle) startFlow(request);
    return;
  }
  // The scrolling hotkey is the one that stops or cancels what runs; the others wait for idle.
  if (request.kind == CaptureKind::scrolling && phase_ != CapturePhase::stopping) flow_->toggle();
}

void FlowRunner::startFlow(const CaptureRequest& request) {
  if (startCheck && !startCheck()) return;
  if (phase_ != CapturePhase::idle) return;  // the check's dialog may have let another request in
  flow_ = makeFlow(request, context_, *this);
  if (!flow_) {
    core::Log::system(QStringLiteral("[rollagram] no flow for capture kind %1").arg(int(request.kind)));
    return;
  }
  CaptureFlow& flow = *flow_;
  flow.start();
  // A flow that did not leave idle (no screen, a repeat's one grab) is not the current one.
  if (flow_.get() == &flow && phase_ == CapturePhase::idle) finishing_.push_back(std::move(flow_));
}

void FlowRunner::escape() {
  if (flow_ && phase_ != CapturePhase::idle) {
    flow_->escape();
    return;
  }
  if (escapeOutsideFlows) escapeOutsideFlows();
}

void FlowRunner::modalClosed() {
  if (!waiting_) return;
  const CaptureRequest request = *waiting_;
  waiting_.reset();
  // After the dialog's own event loop has returned.
  context_.scheduler.post([this, alive = std::weak_ptr<bool>(alive_), request] {
    if (!alive.lock()) return;
    if (modalOpen && modalOpen()) {
      waiting_ = request;
      return;
    }
    if (phase_ == CapturePhase::idle) startFlow(request);
  });
}

bool FlowRunner::takesEscape(CapturePhase phase) {
  switch (phase) {
    case CapturePhase::selecting:
    case CapturePhase::picking:
    case CapturePhase::capturing:
    case CapturePhase::recording:
      return true;
    case CapturePhase::idle:
    case CapturePhase::stopping:
      return false;
  }
  return false;
}

void FlowRunner::updateEscape() {
  if (takesEscape(phase_) || (phase_ == CapturePhase::idle && escapeWantedOutsideFlows_)) {
    hotkeys_.registerEscapeHotKey();
  } else {
    hotkeys_.releaseEscapeHotKey();
  }
}

void FlowRunner::transition(CaptureFlow& flow, CapturePhase phase) {
  // A finishing flow has no say over the phase any more.
  if (flow_.get() != &flow) return;
  const CapturePhase previous = phase_;
  const bool changed = phase != previous;
  if (changed) flow.onExit(previous, phase);
  phase_ = phase;
  if (phase == CapturePhase::idle) finishing_.push_back(std::move(flow_));
  updateEscape();
  if (changed) flow.onEnter(phase);
  if (onPhaseChanged) onPhaseChanged(phase);
}

void FlowRunner::finished(CaptureFlow& flow) {
  if (flow_.get() == &flow) transition(flow, CapturePhase::idle);
  auto it = std::find_if(finishing_.begin(), finishing_.end(), [&](const auto& f) { return f.get() == &flow; });
  if (it == finishing_.end()) return;
  // Deleted later: this is usually called from inside the flow.
  retired_.push_back(std::move(*it));
  finishing_.erase(it);
  context_.scheduler.post([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) retired_.clear();
  });
}

void FlowRunner::setEscapeWantedOutsideFlows(bool wanted) {
  escapeWantedOutsideFlows_ = wanted;
  updateEscape();
}

}  // namespace rollagram::app
