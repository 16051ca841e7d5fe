#include "app/flows/window_flow.h"

#include "app/flow_registry.h"
#include "app/flow_runner.h"
#include "capture/single_shot_capture.h"
#include "core/log.h"
#include "overlays/window_picker_overlay.h"
#include "overlays/window_picker_view.h"

namespace rollagram::app {

namespace {

[[maybe_unused]] const bool kRegistered = registerFlow(CaptureKind::window, "window", flowFactory<WindowFlow>);

}  // namespace

WindowFlow::WindowFlow(FlowContext& context, FlowRunner& runner, CaptureRequest request)
    : CaptureFlow(context, runner, request) {}

WindowFlow::~WindowFlow() { closePicker(); }

void WindowFlow::start() {
  const auto screen = context_.screenUnderMouse();
  if (!screen) {
    runner_.finished(*this);
    return;
  }
  screen_ = *screen;
  runner_.transition(*this, CapturePhase::picking);
}

void WindowFlow::onEnter(CapturePhase phase) {
  if (phase != CapturePhase::picking) return;
  picker_ = std::make_unique<overlays::WindowPickerOverlay>(context_.platform, context_.scheduler);
  picker_->onWindowSelected = [this](std::uint32_t id) { post([this, id] { windowSelected(id); }); };
  picker_->onCancel = [this] { post([this] { escape(); }); };
  picker_->show(screen_);
}

void WindowFlow::onExit(CapturePhase phase, CapturePhase next) {
  if (phase == CapturePhase::picking) closePicker();
}

void WindowFlow::escape() {
  if (!picker_) return;
  runner_.finished(*this);
}

void WindowFlow::closePicker() {
  if (!picker_) return;
  picker_->dismiss();
  picker_.reset();
}

void WindowFlow::windowSelected(platform::WindowId id) {
  if (!picker_) return;
  runner_.transition(*this, CapturePhase::idle);
  context_.singleShot.captureWindow(id, [this, alive = alive(), id](capture::CaptureOutcome outcome) {
    if (!alive.lock()) return;
    if (outcome.ok()) {
      context_.host.showOneImage(outcome.image, history::CaptureType::region);
    } else {
      core::Log::system(
          QStringLiteral("[rollagram] window capture failed for windowID=%1").arg(qint32(std::uint32_t(id))));
    }
    runner_.finished(*this);
  });
}

}  // namespace rollagram::app
