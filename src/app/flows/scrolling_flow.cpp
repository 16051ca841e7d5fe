#include "app/flows/scrolling_flow.h"

#include "app/flow_registry.h"
#include "app/flow_runner.h"
#include "capture/capture_session.h"
#include "capture/coordinates.h"
#include "capture/scroll_injector.h"
#include "core/log.h"
#include "core/texts.h"
#include "hotkeys/global_hotkey_manager.h"
#include "hotkeys/key_names.h"
#include "overlays/preview_window.h"
#include "overlays/selection_overlay.h"
#include "overlays/selection_prompt.h"
#include "overlays/selection_view.h"

namespace rollagram::app {

namespace {

[[maybe_unused]] const bool kRegistered = registerFlow(CaptureKind::scrolling, "scrolling", flowFactory<ScrollingFlow>);

constexpr double kEscapeStopDelaySeconds = 0.3;
constexpr double kUnstitchedResultDelaySeconds = 0.5;
// Long enough for a compositor to show what was drawn (a few frames at 60 Hz) and for the
// application under the frame to redraw itself with the focus given back (captures scrolled by
// the user; auto-scroll waits for the pixels to settle instead).
constexpr double kCompositorFrameSeconds = 0.25;

}  // namespace

ScrollingFlow::ScrollingFlow(FlowContext& context, FlowRunner& runner, CaptureRequest request)
    : SelectingFlow(context, runner, request) {}

// The session's callbacks are not taken back here: each holds the flow weakly, and a newer
// flow may have installed its own by now.
ScrollingFlow::~ScrollingFlow() { closePreview(); }

overlays::SelectionPrompt ScrollingFlow::prompt() const { return overlays::SelectionPrompt::scrolling(); }

void ScrollingFlow::detachFromSession() {
  capture::CaptureSession& session = context_.session;
  session.onCaptureComplete = nullptr;
  session.onStitchComplete = nullptr;
  session.onStatusText = nullptr;
  session.onPreviewUpdate = nullptr;
  session.onOverlayMousePassthrough = nullptr;
}

void ScrollingFlow::onEnter(CapturePhase phase) {
  SelectingFlow::onEnter(phase);
  if (phase != CapturePhase::capturing) return;
  if (overlay_) overlay_->showFrame(region_);
  // Where any window of ours would take the focus from the application being captured, and land
  // wherever the compositor likes, the capture runs without a preview.
  if (!context_.platform.windowSystem().showsWindowsWithoutFocus()) return;
  const QString stopKeys = hotkeys::bindingText(hotkeys::GlobalHotkeyManager::config(hotkeys::HotkeySlot::scrolling));
  preview_ = std::make_unique<overlays::PreviewWindow>(context_.platform.windowSystem(), region_, stopKeys);
  preview_->show();
}

void ScrollingFlow::onExit(CapturePhase phase, CapturePhase next) {
  if (next != CapturePhase::idle) return;
  closeOverlay();
  if (preview_) preview_->setLabelText(core::L("preview.stitching"));
}

void ScrollingFlow::selected(QRectF rect) {
  region_ = rect;
  runner_.transition(*this, CapturePhase::capturing);
  capture::CaptureSession& session = context_.session;
  session.onPreviewUpdate = [this, alive = alive()](const QImage& image) {
    if (alive.lock() && preview_) preview_->update(image);
  };
  session.onStatusText = [this, alive = alive()](const QString& text) {
    if (alive.lock() && preview_) preview_->setLabelText(text);
  };
  session.onCaptureComplete = [this, alive = alive()] {
    if (alive.lock()) handleCaptureComplete();
  };
  session.onOverlayMousePassthrough = [this](bool flag) {
    post([this, flag] {
      if (overlay_) overlay_->setIgnoresMouseEvents(flag);
    });
  };
  if (!request_.fromTop) {
    // The frame display must be on the screen before the first frame is read, or that frame shows
    // the selection as it was a moment ago. Auto-scroll waits for the region's pixels to settle
    // before its first frame; a capture scrolled by the user has no such wait and gets a fixed one.
    if (overlay_ && overlay_->placedByCompositor() && !session.autoScroll) {
      postAfter(kCompositorFrameSeconds, [this, rect] {
        if (runner_.flow() == this && runner_.phase() == CapturePhase::capturing) startSession(rect);
      });
      return;
    }
    startSession(rect);
    return;
  }
  // The window under the region's centre gets the keys (points, origin top-left).
  const capture::ScreenGeometry geometry = capture::ScreenGeometry::of(context_.platform.windowSystem());
  const QPointF centre(rect.center().x(), geometry.heightPoints() - rect.center().y());
  context_.topInjector.scrollToTop(centre, [this, alive = alive(), rect] {
    // The user may have stopped the capture while the page went to its top.
    if (alive.lock() && runner_.flow() == this && runner_.phase() == CapturePhase::capturing) startSession(rect);
  });
}

void ScrollingFlow::startSession(QRectF rect) {
  capture::CaptureSession& session = context_.session;
  // A stop that kept no frame leaves the result alone; without this the previous capture's
  // image would be shown again as this capture's result instead of "No frames captured".
  session.clearLastResult();
  const auto error = session.startCapture(rect);
  if (!error) return;
  core::Log::out(QStringLiteral("[rollagram] Capture start failed: %1").arg(error->message));
  const QString description = error->message;
  post([this, description] {
    closePreview();
    detachFromSession();
    runner_.transition(*this, CapturePhase::idle);
    Alert alert;
    alert.style = AlertStyle::critical;
    alert.message = core::L("error.captureFailed");
    alert.informativeText = core::L("error.checkPermission").replace(QStringLiteral("%@"), description);
    context_.dialogs.runAlert(alert);
    runner_.finished(*this);
  });
}

void ScrollingFlow::escape() {
  if (runner_.flow() != this) return;
  if (runner_.phase() == CapturePhase::capturing) {
    runner_.transition(*this, CapturePhase::stopping);
    postAfter(kEscapeStopDelaySeconds, [this] { performStop(); });
    return;
  }
  SelectingFlow::escape();
}

void ScrollingFlow::toggle() {
  if (runner_.flow() != this) return;
  if (runner_.phase() == CapturePhase::capturing) {
    runner_.transition(*this, CapturePhase::stopping);
    performStop();
    return;
  }
  SelectingFlow::escape();
}

void ScrollingFlow::performStop() {
  capture::CaptureSession& session = context_.session;
  session.onStitchComplete = nullptr;
  session.onCaptureComplete = nullptr;
  session.stop();
  session.onPreviewUpdate = nullptr;
  runner_.transition(*this, CapturePhase::idle);
  const auto& result = session.lastResult();
  if (!result) {
    closePreview();
    context_.host.showAlert(AlertStyle::informational, core::L("error.noFrames"), core::L("error.noFramesDesc"));
    runner_.finished(*this);
    return;
  }
  const int n = result->inputFrameCount;
  core::Log::system(
      QStringLiteral("[rollagram] performStop: needsStitch=%1 frameCount=%2").arg(n >= 2 ? "Y" : "N").arg(n));
  if (n < 2) {
    postAfter(kUnstitchedResultDelaySeconds, [this] { showResult(); });
    return;
  }
  session.onStitchComplete = [this, alive = alive()] {
    if (!alive.lock()) return;
    core::Log::system(QStringLiteral("[rollagram] onStitchComplete fired"));
    showResult();
  };
}

void ScrollingFlow::handleCaptureComplete() {
  if (runner_.flow() != this || runner_.phase() != CapturePhase::capturing) return;
  capture::CaptureSession& session = context_.session;
  session.onCaptureComplete = nullptr;
  runner_.transition(*this, CapturePhase::idle);
  const auto& result = session.lastResult();
  if (result && result->inputFrameCount > 1) {
    session.onStitchComplete = [this, alive = alive()] {
      if (!alive.lock()) return;
      core::Log::system(QStringLiteral("[rollagram] onStitchComplete fired (auto-stop)"));
      showResult();
    };
  } else if (result) {
    postAfter(kUnstitchedResultDelaySeconds, [this] { showResult(); });
  } else {
    closePreview();
    context_.host.showAlert(AlertStyle::informational, core::L("error.noFrames"), core::L("error.noFramesDesc"));
    runner_.finished(*this);
  }
}

void ScrollingFlow::showResult() {
  closePreview();
  if (context_.session.lastResult()) context_.host.showResultWindow();
  runner_.finished(*this);
}

void ScrollingFlow::closePreview() {
  if (!preview_) return;
  preview_->close();
  preview_.reset();
}

}  // namespace rollagram::app
