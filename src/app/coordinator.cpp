// The capture state machine: every capture from its trigger to its result.
#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include "app/app_delegate.h"
#include "capture/coordinates.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/texts.h"
#include "editor/output.h"
#include "hotkeys/global_hotkey_manager.h"
#include "hotkeys/key_names.h"
#include "overlays/preview_window.h"
#include "overlays/selection_overlay.h"
#include "overlays/selection_view.h"
#include "overlays/window_picker_overlay.h"
#include "overlays/window_picker_view.h"

namespace rollagram::app {

namespace {

constexpr double kDebounceSeconds = 0.5;
constexpr double kEscapeStopDelaySeconds = 0.3;
constexpr double kUnstitchedResultDelaySeconds = 0.5;

}  // namespace

QString rectDescription(const QRectF& r) {
  return QStringLiteral("{{%1, %2}, {%3, %4}}")
      .arg(r.x(), 0, 'g', 12)
      .arg(r.y(), 0, 'g', 12)
      .arg(r.width(), 0, 'g', 12)
      .arg(r.height(), 0, 'g', 12);
}

void AppDelegate::setState(CaptureState state) { captureState_ = state; }

bool AppDelegate::startCheck() {
  if (captureState_ != CaptureState::idle) return false;
  if (!permissions_.ensureScreenCaptureAccess()) return false;
  refreshPermissionWarning();
  checkAutoScrollPermission();
  return true;
}

void AppDelegate::registerEscapeHotKey() { hotkeyManager_->registerEscapeHotKey(); }

void AppDelegate::releaseEscapeHotKey() { hotkeyManager_->releaseEscapeHotKey(); }

void AppDelegate::updateCaptureMenuItem() {
  QAction* item = menuItem(MenuTag::capture);
  if (!item) return;
  switch (captureState_) {
    case CaptureState::idle:
      item->setText(core::L("menu.startCapture"));
      break;
    case CaptureState::selecting:
      item->setText(core::L("menu.cancelSelection"));
      break;
    case CaptureState::capturing:
      item->setText(core::L("menu.stopCapture"));
      break;
    case CaptureState::stopping:
      item->setText(core::L("menu.stitching"));
      break;
    case CaptureState::recording:
      item->setText(QStringLiteral("停止录制 GIF"));
      break;
  }
}

void AppDelegate::closeSelectionOverlay() {
  if (!selectionOverlay_) return;
  selectionOverlay_->close();
  selectionOverlay_.reset();
}

void AppDelegate::clearModeFlags() {
  isSingleCaptureMode_ = false;
  isOCRMode_ = false;
  isGIFMode_ = false;
}

std::optional<platform::DisplayInfo> AppDelegate::screenUnderMouse() {
  auto& windowSystem = platform_.windowSystem();
  const auto displays = windowSystem.displays();
  if (displays.empty()) return std::nullopt;
  const QPoint pointer = windowSystem.pointerLocation();
  for (const auto& display : displays) {
    if (display.frame.contains(pointer)) return display;
  }
  for (const auto& display : displays) {
    if (display.isPrimary) return display;
  }
  return displays.front();
}

QPointF AppDelegate::mouseLocation() {
  auto& windowSystem = platform_.windowSystem();
  const double scale = windowSystem.scaleFactor() > 0 ? windowSystem.scaleFactor() : 1.0;
  return QPointF(windowSystem.pointerLocation()) / scale;
}

void AppDelegate::cancelSelection() {
  closeSelectionOverlay();
  clearModeFlags();
  setState(CaptureState::idle);
  updateCaptureMenuItem();
  releaseEscapeHotKey();
}

void AppDelegate::beginStopping() {
  setState(CaptureState::stopping);
  updateCaptureMenuItem();
  releaseEscapeHotKey();
}

void AppDelegate::toggleCapture() {
  const char* name = captureStateName(captureState_);
  core::Log::system(QStringLiteral("[rollagram] toggleCapture called, state=%1").arg(QLatin1String(name)));
  const double now = scheduler_.now();
  if (now - lastHotkeyTime_ <= kDebounceSeconds) return;
  lastHotkeyTime_ = now;
  core::Log::system(QStringLiteral("[rollagram] toggleCapture: state=%1").arg(QLatin1String(name)));
  switch (captureState_) {
    case CaptureState::idle:
      if (!startCheck()) return;
      registerEscapeHotKey();
      beginSelection();
      break;
    case CaptureState::selecting:
      cancelSelection();
      break;
    case CaptureState::capturing:
      beginStopping();
      performStop();
      break;
    case CaptureState::recording:
      stopGIFRecording();
      break;
    case CaptureState::stopping:
      break;
  }
}

void AppDelegate::toggleSingleCapture() {
  core::Log::system(
      QStringLiteral("[rollagram] toggleSingleCapture: state=%1").arg(QLatin1String(captureStateName(captureState_))));
  if (!startCheck()) return;
  isSingleCaptureMode_ = true;
  registerEscapeHotKey();
  beginSelection();
}

void AppDelegate::startOCRCapture() {
  if (!startCheck()) return;
  isOCRMode_ = true;
  isSingleCaptureMode_ = true;
  registerEscapeHotKey();
  beginSelection();
}

void AppDelegate::menuGIFRecord() {
  if (!startCheck()) return;
  isGIFMode_ = true;
  registerEscapeHotKey();
  beginSelection();
}

void AppDelegate::handleEscape() {
  switch (captureState_) {
    case CaptureState::recording:
      stopGIFRecording();
      break;
    case CaptureState::capturing: {
      beginStopping();
      scheduler_.postAfter(kEscapeStopDelaySeconds, [this, alive = alive()] {
        if (alive.lock()) performStop();
      });
      break;
    }
    case CaptureState::selecting:
      cancelSelection();
      break;
    case CaptureState::idle:
      if (windowPickerOverlay_) windowPickerCancelled();
      break;
    case CaptureState::stopping:
      break;
  }
}

void AppDelegate::beginSelection() {
  const auto screen = screenUnderMouse();
  if (!screen) return;
  setState(CaptureState::selecting);
  updateCaptureMenuItem();

  selectionOverlay_ = std::make_unique<overlays::SelectionOverlay>(platform_, scheduler_);
  selectionOverlay_->autoScrollEnabled = captureSession_->autoScroll;
  selectionOverlay_->onToggleAutoScroll = [this, alive = alive()] {
    if (alive.lock()) autoScrollSwitched();
  };
  captureSession_->onOverlayMousePassthrough = [this, alive = alive()](bool flag) {
    scheduler_.post([this, alive, flag] {
      if (alive.lock()) setOverlayMousePassthrough(flag);
    });
  };
  selectionOverlay_->lastRegion = core::Settings::shared().lastSelectionRegion();
  selectionOverlay_->onSelection = [this, alive = alive()](std::optional<QRectF> rect) {
    scheduler_.post([this, alive, rect] {
      if (alive.lock()) handleSelection(rect);
    });
  };
  // While the overlay holds the keyboard the passive hotkey grab does not fire; the scrolling
  // hotkey pressed again still cancels the selection.
  selectionOverlay_->onOtherKey = [this, alive = alive()](int key, Qt::KeyboardModifiers modifiers) {
    const auto code = hotkeys::macKeyCodeForQtKey(key);
    if (!code) return;
    const hotkeys::HotkeyConfig pressed{*code, hotkeys::carbonModifiers(modifiers)};
    if (pressed != hotkeys::GlobalHotkeyManager::config(hotkeys::HotkeySlot::scrolling)) return;
    scheduler_.post([this, alive] {
      if (alive.lock()) toggleCapture();
    });
  };
  selectionOverlay_->onCopy = [this, alive = alive()](QRectF rect) {
    scheduler_.post([this, alive, rect] {
      if (alive.lock()) quickCopy(rect);
    });
  };
  selectionOverlay_->show(*screen);
}

void AppDelegate::setOverlayMousePassthrough(bool flag) {
  if (selectionOverlay_) selectionOverlay_->setIgnoresMouseEvents(flag);
}

void AppDelegate::autoScrollSwitched() {
  captureSession_->autoScroll = selectionOverlay_ ? selectionOverlay_->autoScrollEnabled : false;
  setItemState(MenuTag::autoScroll, captureSession_->autoScroll);
  core::Log::system(QStringLiteral("[rollagram] autoScroll = %1").arg(captureSession_->autoScroll ? "ON" : "OFF"));
  checkAutoScrollPermission();
}

void AppDelegate::handleSelection(std::optional<QRectF> rect) {
  if (captureState_ != CaptureState::selecting) return;
  if (!rect) {
    cancelSelection();
    return;
  }
  core::Log::system(QStringLiteral("[rollagram] selected region: %1").arg(rectDescription(*rect)));
  core::Settings::shared().setLastSelectionRegion(*rect);
  if (isGIFMode_) {
    clearModeFlags();
    closeSelectionOverlay();
    startGIFRecording(*rect);
  } else if (isOCRMode_) {
    clearModeFlags();
    setState(CaptureState::idle);
    updateCaptureMenuItem();
    releaseEscapeHotKey();
    runOCRCapture(*rect);
  } else if (isSingleCaptureMode_) {
    clearModeFlags();
    setState(CaptureState::idle);
    updateCaptureMenuItem();
    releaseEscapeHotKey();
    captureSingleRegion(*rect);
  } else {
    setState(CaptureState::capturing);
    updateCaptureMenuItem();
    if (selectionOverlay_) selectionOverlay_->showFrame(*rect);
    startScrollingCapture(*rect);
  }
}

void AppDelegate::startScrollingCapture(QRectF rect) {
  previewWindow_ = std::make_unique<overlays::PreviewWindow>(platform_.windowSystem(), rect);
  previewWindow_->show();
  captureSession_->onPreviewUpdate = [this, alive = alive()](const QImage& image) {
    if (alive.lock() && previewWindow_) previewWindow_->update(image);
  };
  captureSession_->onStatusText = [this, alive = alive()](const QString& text) {
    if (alive.lock() && previewWindow_) previewWindow_->setLabelText(text);
  };
  captureSession_->onCaptureComplete = [this, alive = alive()] {
    if (alive.lock()) handleCaptureComplete();
  };
  if (!isCaptureFromTopMode_) {
    startSession(rect);
    return;
  }
  // The window under the region's centre gets the keys (points, origin top-left).
  const capture::ScreenGeometry geometry = capture::ScreenGeometry::of(platform_.windowSystem());
  const QPointF centre(rect.center().x(), geometry.heightPoints() - rect.center().y());
  topInjector_->scrollToTop(centre, [this, alive = alive(), rect] {
    // The user may have stopped the capture while the page went to its top.
    if (alive.lock() && captureState_ == CaptureState::capturing) startSession(rect);
  });
}

void AppDelegate::startSession(QRectF rect) {
  // A stop that kept no frame leaves the result alone; without this the previous capture's
  // image would be shown again as this capture's result instead of "No frames captured".
  captureSession_->clearLastResult();
  const auto error = captureSession_->startCapture(rect);
  if (!error) return;
  core::Log::out(QStringLiteral("[rollagram] Capture start failed: %1").arg(error->message));
  const QString description = error->message;
  scheduler_.post([this, alive = alive(), description] {
    if (!alive.lock()) return;
    setState(CaptureState::idle);
    updateCaptureMenuItem();
    closePreviewWindow();
    closeSelectionOverlay();
    releaseEscapeHotKey();
    Alert alert;
    alert.style = AlertStyle::critical;
    alert.message = core::L("error.captureFailed");
    alert.informativeText = core::L("error.checkPermission").replace(QStringLiteral("%@"), description);
    dialogs_.runAlert(alert);
  });
}

void AppDelegate::closePreviewWindow() {
  if (!previewWindow_) return;
  previewWindow_->close();
  previewWindow_.reset();
}

void AppDelegate::performStop() {
  captureSession_->onStitchComplete = nullptr;
  setState(CaptureState::idle);
  captureSession_->stop();
  captureSession_->onPreviewUpdate = nullptr;
  if (previewWindow_) previewWindow_->setLabelText(QStringLiteral("⏳ 拼接中…"));
  closeSelectionOverlay();
  const auto& result = captureSession_->lastResult();
  if (!result) {
    closePreviewWindow();
    updateCaptureMenuItem();
    showAlert(AlertStyle::informational, core::L("error.noFrames"), core::L("error.noFramesDesc"));
    return;
  }
  updateCaptureMenuItem();
  const int n = result->inputFrameCount;
  core::Log::system(
      QStringLiteral("[rollagram] performStop: needsStitch=%1 frameCount=%2").arg(n >= 2 ? "Y" : "N").arg(n));
  if (n < 2) {
    scheduler_.postAfter(kUnstitchedResultDelaySeconds, [this, alive = alive()] {
      if (alive.lock() && captureSession_->lastResult()) showResultWindow();
    });
    return;
  }
  captureSession_->onStitchComplete = [this, alive = alive()] {
    if (!alive.lock()) return;
    core::Log::system(QStringLiteral("[rollagram] onStitchComplete fired"));
    showResultWindow();
  };
}

void AppDelegate::handleCaptureComplete() {
  if (captureState_ != CaptureState::capturing) return;
  if (previewWindow_) previewWindow_->setLabelText(QStringLiteral("⏳ 拼接中…"));
  closeSelectionOverlay();
  setState(CaptureState::idle);
  updateCaptureMenuItem();
  releaseEscapeHotKey();
  const auto& result = captureSession_->lastResult();
  if (result && result->inputFrameCount > 1) {
    captureSession_->onStitchComplete = [this, alive = alive()] {
      if (!alive.lock()) return;
      core::Log::system(QStringLiteral("[rollagram] onStitchComplete fired (auto-stop)"));
      showResultWindow();
    };
  } else if (result) {
    scheduler_.postAfter(kUnstitchedResultDelaySeconds, [this, alive = alive()] {
      if (alive.lock()) showResultWindow();
    });
  } else {
    closePreviewWindow();
    showAlert(AlertStyle::informational, core::L("error.noFrames"), core::L("error.noFramesDesc"));
  }
}

void AppDelegate::setOneImageResult(const QImage& image) {
  captureSession_->setLastResult(stitch::StitchResult{image, 0, 1});
}

void AppDelegate::afterOverlayGone(std::function<void()> work) {
  if (!selectionOverlay_) {
    work();
    return;
  }
  selectionOverlay_->orderOut();
  scheduler_.postAfter(kOverlayGoneSeconds, [alive = alive(), work = std::move(work)] {
    if (alive.lock()) work();
  });
}

void AppDelegate::captureSingleRegion(QRectF rect) {
  afterOverlayGone([this, rect] { grabSingleRegion(rect); });
}

void AppDelegate::grabSingleRegion(QRectF rect) {
  singleShot_->captureRegion(rect, [this, alive = alive()](capture::CaptureOutcome outcome) {
    if (!alive.lock()) return;
    if (!outcome.ok()) {
      core::Log::system(QStringLiteral("[rollagram] single capture failed"));
      setState(CaptureState::idle);
      updateCaptureMenuItem();
      closeSelectionOverlay();
      return;
    }
    setOneImageResult(outcome.image);
    setState(CaptureState::idle);
    closeSelectionOverlay();
    releaseEscapeHotKey();
    showQuickAccessPanel(outcome.image, mouseLocation());
  });
}

void AppDelegate::repeatLastCapture() {
  if (!startCheck()) return;
  const auto region = core::Settings::shared().lastSelectionRegion();
  if (!region) {
    showAlert(AlertStyle::informational, core::L("repeat.noPreviousTitle"), core::L("repeat.noPreviousDesc"));
    return;
  }
  core::Log::system(QStringLiteral("[rollagram] repeat last capture: %1").arg(rectDescription(*region)));
  captureSingleRegion(*region);
}

void AppDelegate::quickCopy(QRectF rect) {
  if (captureState_ != CaptureState::selecting) return;
  setState(CaptureState::idle);
  clearModeFlags();
  updateCaptureMenuItem();
  releaseEscapeHotKey();
  const bool overlayWasOpen = selectionOverlay_ != nullptr;
  closeSelectionOverlay();
  const auto grab = [this, rect] {
    singleShot_->captureRegion(rect, [rect](capture::CaptureOutcome outcome) {
      if (!outcome.ok()) {
        core::Log::system(QStringLiteral("[rollagram] quick copy capture failed: %1").arg(rectDescription(rect)));
        return;
      }
      editor::copyImageToClipboard(outcome.image, QGuiApplication::clipboard());
    });
  };
  if (!overlayWasOpen) {
    grab();
    return;
  }
  scheduler_.postAfter(kOverlayGoneSeconds, [alive = alive(), grab] {
    if (alive.lock()) grab();
  });
}

void AppDelegate::toggleWindowCapture() {
  if (!startCheck()) return;
  registerEscapeHotKey();
  const auto screen = screenUnderMouse();
  if (!screen) return;
  windowPickerOverlay_ = std::make_unique<overlays::WindowPickerOverlay>(platform_, scheduler_);
  windowPickerOverlay_->onWindowSelected = [this, alive = alive()](std::uint32_t id) {
    scheduler_.post([this, alive, id] {
      if (alive.lock()) windowSelected(id);
    });
  };
  windowPickerOverlay_->onCancel = [this, alive = alive()] {
    scheduler_.post([this, alive] {
      if (alive.lock()) windowPickerCancelled();
    });
  };
  windowPickerOverlay_->show(*screen);
}

void AppDelegate::windowSelected(platform::WindowId id) {
  if (!windowPickerOverlay_) return;
  windowPickerOverlay_->dismiss();
  windowPickerOverlay_.reset();
  releaseEscapeHotKey();
  singleShot_->captureWindow(id, [this, alive = alive(), id](capture::CaptureOutcome outcome) {
    if (!alive.lock()) return;
    if (!outcome.ok()) {
      core::Log::system(
          QStringLiteral("[rollagram] window capture failed for windowID=%1").arg(qint32(std::uint32_t(id))));
      return;
    }
    setOneImageResult(outcome.image);
    showQuickAccessPanel(outcome.image, mouseLocation());
  });
}

void AppDelegate::windowPickerCancelled() {
  if (!windowPickerOverlay_) return;
  windowPickerOverlay_->dismiss();
  windowPickerOverlay_.reset();
  releaseEscapeHotKey();
}

}  // namespace rollagram::app
