#include "app/flows/one_image_flow.h"

#include "app/flow_registry.h"
#include "app/flow_runner.h"
#include "capture/single_shot_capture.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/texts.h"
#include "overlays/selection_overlay.h"
#include "overlays/selection_prompt.h"
#include "overlays/selection_view.h"

namespace rollagram::app {

namespace {

[[maybe_unused]] const bool kRegistered = registerFlow(CaptureKind::region, "region", flowFactory<OneImageFlow>) &&
                                          registerFlow(CaptureKind::ocr, "ocr", flowFactory<OneImageFlow>) &&
                                          registerFlow(CaptureKind::repeat, "repeat", flowFactory<OneImageFlow>);

}  // namespace

OneImageFlow::OneImageFlow(FlowContext& context, FlowRunner& runner, CaptureRequest request)
    : SelectingFlow(context, runner, request) {}

OneImageFlow::~OneImageFlow() = default;

overlays::SelectionPrompt OneImageFlow::prompt() const {
  return request_.kind == CaptureKind::ocr ? overlays::SelectionPrompt::ocr() : overlays::SelectionPrompt::region();
}

void OneImageFlow::start() {
  if (request_.kind != CaptureKind::repeat) {
    SelectingFlow::start();
    return;
  }
  // No overlay and no Escape: the last region is taken at once.
  const auto region = request_.region ? request_.region : core::Settings::shared().lastSelectionRegion();
  if (!region) {
    context_.host.showAlert(AlertStyle::informational, core::L("repeat.noPreviousTitle"),
                            core::L("repeat.noPreviousDesc"));
    runner_.finished(*this);
    return;
  }
  core::Log::system(QStringLiteral("[rollagram] repeat last capture: %1").arg(rectDescription(*region)));
  grab(*region);
}

void OneImageFlow::onExit(CapturePhase phase, CapturePhase next) {
  if (phase != CapturePhase::selecting || !grabbing_) {
    SelectingFlow::onExit(phase, next);
    return;
  }
  // The overlay leaves the screen before the grab, so it is never in the picture; it closes
  // when the grab is done.
  if (overlay_) overlay_->orderOut();
}

void OneImageFlow::selected(QRectF rect) {
  grabbing_ = true;
  runner_.transition(*this, CapturePhase::idle);
  postAfter(kOverlayGoneSeconds, [this, rect] { grab(rect); });
}

void OneImageFlow::grab(QRectF rect) {
  context_.singleShot.captureRegion(rect, [this, alive = alive(), rect](capture::CaptureOutcome outcome) {
    if (!alive.lock()) return;
    closeOverlay();
    const bool ocr = request_.kind == CaptureKind::ocr;
    if (!outcome.ok()) {
      core::Log::system(ocr ? QStringLiteral("[rollagram] ocr capture failed: %1").arg(rectDescription(rect))
                            : QStringLiteral("[rollagram] single capture failed"));
    } else if (ocr) {
      context_.host.recognizeText(outcome.image);
    } else {
      context_.host.showOneImage(outcome.image, history::CaptureType::region);
    }
    runner_.finished(*this);
  });
}

}  // namespace rollagram::app
