// Where capture requests enter: the start check, Escape, and the capture item's title.
#include <QAction>

#include "app/app_delegate.h"
#include "core/texts.h"
#include "overlays/selection_overlay.h"
#include "overlays/selection_view.h"
#include "overlays/window_picker_overlay.h"
#include "overlays/window_picker_view.h"

namespace rollagram::app {

void AppDelegate::request(CaptureKind kind) {
  CaptureRequest request;
  request.kind = kind;
  request.fromTop = isCaptureFromTopMode_;
  runner_->request(request);
}

void AppDelegate::handleEscape() { runner_->escape(); }

bool AppDelegate::startCheck() {
  if (!permissions_.ensureScreenCaptureAccess()) return false;
  refreshPermissionWarning();
  checkAutoScrollPermission();
  return true;
}

std::optional<CaptureKind> AppDelegate::currentKind() const {
  if (const CaptureFlow* flow = runner_->flow()) return flow->request().kind;
  return std::nullopt;
}

overlays::SelectionOverlay* AppDelegate::selectionOverlay() const {
  return runner_->find(&CaptureFlow::selectionOverlay);
}

overlays::WindowPickerOverlay* AppDelegate::windowPickerOverlay() const {
  return runner_->find(&CaptureFlow::windowPickerOverlay);
}

overlays::PreviewWindow* AppDelegate::previewWindow() const { return runner_->find(&CaptureFlow::previewWindow); }

overlays::CountdownOverlay* AppDelegate::countdownOverlay() const {
  return runner_->find(&CaptureFlow::countdownOverlay);
}

overlays::RecordingOverlay* AppDelegate::recordingOverlay() const {
  return runner_->find(&CaptureFlow::recordingOverlay);
}

gif::GIFRecorder* AppDelegate::gifRecorder() const { return runner_->find(&CaptureFlow::gifRecorder); }

void AppDelegate::updateCaptureMenuItem() {
  QAction* item = menuItem(MenuTag::capture);
  if (!item) return;
  switch (runner_->phase()) {
    case CapturePhase::idle:
    case CapturePhase::picking:
      item->setText(core::L("menu.startCapture"));
      break;
    case CapturePhase::selecting:
      item->setText(core::L("menu.cancelSelection"));
      break;
    case CapturePhase::capturing:
      item->setText(core::L("menu.stopCapture"));
      break;
    case CapturePhase::stopping:
      item->setText(core::L("menu.stitching"));
      break;
    case CapturePhase::recording:
      item->setText(core::L("menu.stopGif"));
      break;
  }
}

}  // namespace rollagram::app
