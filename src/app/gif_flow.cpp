// Recording a region as an animated GIF: countdown, recording with its border and indicator,
// then the dialog that saves or copies the file.
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QSaveFile>

#include "app/app_delegate.h"
#include "gif/gif_mime_data.h"
#include "gif/gif_recorder.h"
#include "hotkeys/global_hotkey_manager.h"
#include "overlays/countdown_overlay.h"
#include "overlays/recording_overlay.h"

namespace rollagram::app {

namespace {

constexpr double kTimerIntervalSeconds = 0.5;

}  // namespace

void AppDelegate::startGIFRecording(QRectF rect) {
  gifRegion_ = rect;
  setState(CaptureState::recording);
  updateCaptureMenuItem();
  registerEscapeHotKey();
  countdownOverlay_ = std::make_unique<overlays::CountdownOverlay>(platform_, scheduler_);
  countdownOverlay_->start([this, alive = alive()] {
    if (alive.lock()) beginGIFCapture();
  });
}

void AppDelegate::beginGIFCapture() {
  countdownOverlay_.reset();
  recordingOverlay_ = std::make_unique<overlays::RecordingOverlay>(platform_.windowSystem());
  recordingOverlay_->showBorder(gifRegion_);
  recordingOverlay_->showIndicator(gif::GIFRecorder::maxDuration, [this, alive = alive()] {
    if (alive.lock()) stopGIFRecording();
  });
  gifRecorder_ = std::make_unique<gif::GIFRecorder>(platform_, scheduler_);
  gifRecorder_->start(gifRegion_, [this, alive = alive()](std::optional<QString> location) {
    scheduler_.post([this, alive, location] {
      if (alive.lock()) finishGIFRecording(location);
    });
  });
  gifTimer_ = scheduler_.repeating(kTimerIntervalSeconds, [this, alive = alive()] {
    if (!alive.lock() || !gifRecorder_ || !recordingOverlay_) return;
    const int elapsed = int(scheduler_.now() - gifRecorder_->startWallTime());
    recordingOverlay_->setTimeText(QString::asprintf("%02d:%02d", elapsed / 60, elapsed % 60));
  });
}

void AppDelegate::stopGIFRecording() {
  // During the countdown there is no recorder yet, and nothing to stop.
  if (gifRecorder_) gifRecorder_->stop();
}

void AppDelegate::finishGIFRecording(std::optional<QString> location) {
  gifTimer_.cancel();
  gifTimer_ = {};
  setState(CaptureState::idle);
  updateCaptureMenuItem();
  if (recordingOverlay_) recordingOverlay_->dismiss();
  recordingOverlay_.reset();
  releaseEscapeHotKey();
  gifRecorder_.reset();

  if (!location) {
    Alert alert;
    alert.style = AlertStyle::warning;
    alert.message = QStringLiteral("GIF 录制失败");
    alert.informativeText = QStringLiteral("未能生成 GIF，请重试。");
    alert.buttons = {QStringLiteral("OK")};
    dialogs_.runAlert(alert);
    return;
  }
  const QFileInfo info(*location);
  const double megabytes = info.exists() ? double(info.size()) / 1048576.0 : 0.0;
  Alert alert;
  alert.style = AlertStyle::warning;
  alert.message = QStringLiteral("GIF 已生成（") + QString::asprintf("%.1f MB", megabytes) + QStringLiteral("）");
  alert.informativeText = QStringLiteral("是否保存到文件？");
  alert.buttons = {QStringLiteral("保存"), QStringLiteral("复制到剪贴板"), QStringLiteral("取消")};
  const int choice = dialogs_.runAlert(alert);
  if (choice == 1) {
    if (auto mime = gif::gifMimeData(*location)) QGuiApplication::clipboard()->setMimeData(mime.release());
  } else if (choice == 0) {
    const auto target = dialogs_.askSaveFile(QStringLiteral("rollagram"), QStringLiteral("rollagram.gif"),
                                             QStringLiteral("GIF (*.gif)"));
    if (target) {
      // Written anew rather than copied: the temporary file is private (0600), a saved GIF is
      // an ordinary file of the user's. Replaced whole or not at all; failures are silent.
      QFile source(*location);
      QSaveFile copy(*target);
      if (source.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly)) {
        copy.write(source.readAll());
        copy.commit();
      }
    }
  }
}

}  // namespace rollagram::app
