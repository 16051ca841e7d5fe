// Where one-image and scrolling results go: the quick access panel, the result window, the
// save flow, and the text of an OCR capture.
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include "app/app_delegate.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/texts.h"
#include "editor/output.h"
#include "editor/pin_window.h"
#include "editor/quick_access_panel.h"
#include "editor/result_window.h"
#include "history/capture_history.h"
#include "history/history_menu.h"
#include "ocr/text_delivery.h"

namespace rollagram::app {

namespace {

// A capture that is one picture, kept as the last result like a joined one.
stitch::StitchResult singleImageResult(const QImage& image) {
  stitch::StitchResult result;
  result.image = image;
  result.inputFrameCount = 1;
  return result;
}

}  // namespace

editor::QuickAccessPanel* AppDelegate::quickAccessPanel() const { return quickAccessPanel_.data(); }

editor::ResultWindow* AppDelegate::resultWindow() const { return resultWindow_.data(); }

void AppDelegate::showAlert(AlertStyle style, const QString& message, const QString& informativeText) {
  Alert alert;
  alert.style = style;
  alert.message = message;
  alert.informativeText = informativeText;
  alert.buttons = {core::L("about.ok")};
  dialogs_.runAlert(alert);
}

void AppDelegate::showOneImage(const QImage& image, history::CaptureType type) {
  captureSession_->setLastResult(singleImageResult(image));
  // Recorded now, whatever the panel's buttons do with it later.
  addToHistory(image, type);
  showQuickAccessPanel(image, flowContext_->mouseLocation());
}

void AppDelegate::addToHistory(const QImage& image, history::CaptureType type) {
  // Off the main thread; the menu follows.
  core::Scheduler& scheduler = scheduler_;
  scheduler.runInBackground(core::Pool::utility, [&scheduler, this, alive = alive(), image, type] {
    history::CaptureHistory::shared().add(image, type);
    scheduler.post([this, alive] {
      if (alive.lock()) rebuildHistoryMenu();
    });
  });
}

void AppDelegate::dismissQuickAccessPanel() {
  if (quickAccessPanel_) {
    quickAccessPanel_->hide();
    quickAccessPanel_->deleteLater();
    quickAccessPanel_.clear();
  }
  runner_->setEscapeWantedOutsideFlows(false);
}

void AppDelegate::showQuickAccessPanel(const QImage& image, QPointF point) {
  dismissQuickAccessPanel();
  auto* panel = new editor::QuickAccessPanel(image);
  panel->setWindowTitle(QStringLiteral("rollagram quick access"));
  panel->setAttribute(Qt::WA_DeleteOnClose, false);
  QPointer<editor::QuickAccessPanel> weakPanel(panel);
  // Orders the panel out and forgets it, if it is still the current one.
  auto orderOut = [this, alive = alive(), weakPanel] {
    if (!weakPanel) return;
    weakPanel->hide();
    weakPanel->deleteLater();
    if (alive.lock() && quickAccessPanel_ == weakPanel) dismissQuickAccessPanel();
  };
  panel->onCopy = [this, alive = alive(), image, orderOut] {
    const bool copied = editor::copyImageToClipboard(image, QGuiApplication::clipboard());
    orderOut();
    if (!copied && alive.lock()) {
      showAlert(AlertStyle::warning, core::L("copy.failed"),
                core::L("save.encodeFailed").replace(QStringLiteral("%@"), QStringLiteral("PNG")));
    }
  };
  // The panel goes only once the image is saved: Cancel in the save panel keeps it.
  panel->onSave = [this, alive = alive(), image, orderOut] {
    if (!alive.lock()) return;
    captureSession_->setLastResult(singleImageResult(image));
    if (saveImage(image)) orderOut();
  };
  panel->onEdit = [this, alive = alive(), image, orderOut] {
    orderOut();
    if (!alive.lock()) return;
    captureSession_->setLastResult(singleImageResult(image));
    openResultWindow(false);  // in the history already
  };
  panel->onPin = [image, orderOut] {
    editor::PinWindow::pinImage(image);
    orderOut();
  };
  panel->onDismiss = [this, alive = alive(), weakPanel] {
    if (alive.lock() && quickAccessPanel_ == weakPanel) dismissQuickAccessPanel();
    if (weakPanel) weakPanel->deleteLater();
  };
  // Escape dismisses the panel. It never takes the keyboard, so the key is taken from other
  // applications while the panel is new under the pointer, and given back once the pointer leaves
  // it: a panel left standing does not keep Escape from the user's work.
  panel->onPointerInside = [this, alive = alive(), weakPanel](bool inside) {
    if (alive.lock() && quickAccessPanel_ == weakPanel) runner_->setEscapeWantedOutsideFlows(inside);
  };
  panel->showAt(point);
  quickAccessPanel_ = panel;
  runner_->setEscapeWantedOutsideFlows(true);
}

bool AppDelegate::saveImage(const QImage& image) {
  const auto target = dialogs_.askSaveImage();
  if (!target) return false;
  QString problem;
  if (!editor::writeImageFile(image, target->first, target->second, &problem)) {
    // The result stays where Edit and the history reach it.
    showAlert(AlertStyle::warning, core::L("save.failed"), problem);
    return false;
  }
  closeResultWindow();
  return true;
}

void AppDelegate::showResultWindow() { openResultWindow(true); }

void AppDelegate::openResultWindow(bool record) {
  const auto& result = captureSession_->lastResult();
  if (!result) return;
  const QImage image = result->image;
  if (resultWindow_) {
    // Replaced, not closed: the new window starts its own editing state.
    resultWindow_->hide();
    resultWindow_->deleteLater();
    resultWindow_.clear();
  }
  std::optional<QRectF> visibleFrame;
  if (QScreen* screen = QGuiApplication::primaryScreen()) visibleFrame = QRectF(screen->availableGeometry());
  auto* window = new editor::ResultWindow(editor_, image, visibleFrame);
  window->onPin = [](const QImage& pinned) { editor::PinWindow::pinImage(pinned); };
  window->savePrompt = [this, alive = alive()]() -> std::optional<std::pair<QString, core::ImageFormat>> {
    if (!alive.lock()) return std::nullopt;
    return dialogs_.askSaveImage();
  };
  window->reportProblem = [this, alive = alive()](const QString& message, const QString& reason) {
    if (alive.lock()) showAlert(AlertStyle::warning, message, reason);
  };
  if (record) {
    addToHistory(image, result->inputFrameCount >= 2 ? history::CaptureType::scrolling : history::CaptureType::region);
  }
  window->show();
  window->raise();
  window->activateWindow();
  resultWindow_ = window;
  // What the image cannot show by itself: joins that are not exact, rows that were left out.
  if (!result->unverifiedJoins.empty()) {
    showAlert(AlertStyle::warning, core::L("stitch.unproven"),
              core::L("stitch.unprovenDesc").arg(result->unverifiedJoins.size()));
  }
  if (result->omittedRows > 0) {
    showAlert(AlertStyle::warning, core::L("stitch.omitted"),
              core::L("stitch.omittedDesc").arg(image.height()).arg(result->omittedRows));
  }
}

void AppDelegate::rebuildHistoryMenu() {
  if (!historyMenu_) return;
  history::rebuildHistoryMenu(*historyMenu_, history::CaptureHistory::shared(),
                              {[this](int index) { openHistoryItem(index); }, [this] { clearHistory(); }});
}

void AppDelegate::openHistoryItem(int index) {
  history::openHistoryItem(history::CaptureHistory::shared(), index, [this](const QImage& image) {
    captureSession_->setLastResult(singleImageResult(image));
    showResultWindow();
  });
}

void AppDelegate::clearHistory() {
  history::CaptureHistory::shared().clear();
  rebuildHistoryMenu();
}

void AppDelegate::closeResultWindow() {
  if (resultWindow_) resultWindow_->close();
}

void AppDelegate::recognizeText(const QImage& image) {
  const Recognizer& recognize = ocr::usesOCRSpace() ? recognizeOnline : recognizeOnDevice;
  if (!recognize) {
    showOCRResultAlert(false);
    return;
  }
  recognize(image, [this, alive = alive()](ocr::Recognition recognition) {
    if (!alive.lock()) return;
    if (!recognition.text && !recognition.failure.isEmpty()) {
      // Not "no text": the engine never got to look, and the user can do something about it.
      showAlert(AlertStyle::warning, core::L("ocr.failed"), recognition.failure);
      return;
    }
    ocr::deliverRecognizedText(
        recognition.text, [this](bool found) { showOCRResultAlert(found); }, QGuiApplication::clipboard());
  });
}

void AppDelegate::showOCRResultAlert(bool found) {
  Alert alert;
  alert.style = AlertStyle::warning;
  alert.message = core::L(found ? "ocr.copied" : "ocr.notFound");
  alert.informativeText = core::L(found ? "ocr.copiedDesc" : "ocr.notFoundDesc");
  alert.buttons = {core::L("about.ok")};
  dialogs_.runAlert(alert);
}

}  // namespace rollagram::app
