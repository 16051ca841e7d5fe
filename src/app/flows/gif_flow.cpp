#include "app/flows/gif_flow.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>

#include "app/flow_registry.h"
#include "app/flow_runner.h"
#include "core/log.h"
#include "core/safe_file.h"
#include "core/texts.h"
#include "gif/gif_mime_data.h"
#include "gif/gif_recorder.h"
#include "overlays/countdown_overlay.h"
#include "overlays/recording_overlay.h"
#include "overlays/selection_overlay.h"
#include "overlays/selection_prompt.h"
#include "overlays/selection_view.h"

namespace rollagram::app {

namespace {

[[maybe_unused]] const bool kRegistered = registerFlow(CaptureKind::gif, "gif", flowFactory<GifFlow>);

constexpr double kTimerIntervalSeconds = 0.5;

// Megabytes with one decimal, and whole kilobytes below one megabyte, where "0.0 MB" would say nothing.
QString fileSizeText(qint64 bytes) {
  if (bytes >= 1048576) return QString::asprintf("%.1f MB", double(bytes) / 1048576.0);
  return QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
}

}  // namespace

GifFlow::GifFlow(FlowContext& context, FlowRunner& runner, CaptureRequest request)
    : SelectingFlow(context, runner, request) {}

GifFlow::~GifFlow() {
  timer_.cancel();
  if (recordingOverlay_) recordingOverlay_->dismiss();
}

overlays::SelectionPrompt GifFlow::prompt() const { return overlays::SelectionPrompt::gif(); }

void GifFlow::selected(QRectF rect) {
  region_ = rect;
  runner_.transition(*this, CapturePhase::recording);
}

void GifFlow::onEnter(CapturePhase phase) {
  SelectingFlow::onEnter(phase);
  if (phase != CapturePhase::recording) return;
  countdown_ = std::make_unique<overlays::CountdownOverlay>(context_.platform, context_.scheduler);
  countdown_->start([this, alive = alive()] {
    if (alive.lock()) beginRecording();
  });
}

void GifFlow::onExit(CapturePhase phase, CapturePhase next) {
  SelectingFlow::onExit(phase, next);
  if (phase != CapturePhase::recording) return;
  countdown_.reset();
  timer_.cancel();
  timer_ = {};
  if (recordingOverlay_) recordingOverlay_->dismiss();
  recordingOverlay_.reset();
  recorder_.reset();
}

void GifFlow::escape() {
  if (runner_.flow() != this) return;
  if (runner_.phase() != CapturePhase::recording) {
    SelectingFlow::escape();
    return;
  }
  if (countdown_) {
    // Nothing recorded yet: Escape cancels the whole recording.
    runner_.finished(*this);
    return;
  }
  stopRecording();
}

void GifFlow::toggle() {
  if (runner_.flow() != this) return;
  if (runner_.phase() == CapturePhase::recording) {
    stopRecording();
    return;
  }
  SelectingFlow::escape();
}

void GifFlow::stopRecording() {
  // During the countdown there is no recorder yet, and nothing to stop.
  if (recorder_) recorder_->stop();
}

void GifFlow::beginRecording() {
  countdown_.reset();
  recordingOverlay_ = std::make_unique<overlays::RecordingOverlay>(context_.platform.windowSystem());
  recordingOverlay_->showBorder(region_);
  recordingOverlay_->showIndicator(gif::GIFRecorder::maxDuration, [this, alive = alive()] {
    if (alive.lock()) stopRecording();
  });
  recorder_ = std::make_unique<gif::GIFRecorder>(context_.platform, context_.scheduler);
  recorder_->start(region_,
                   [this](std::optional<QString> location) { post([this, location] { finishRecording(location); }); });
  timer_ = context_.scheduler.repeating(kTimerIntervalSeconds, [this, alive = alive()] {
    if (!alive.lock() || !recorder_ || !recordingOverlay_) return;
    const int elapsed = int(context_.scheduler.now() - recorder_->startWallTime());
    recordingOverlay_->setTimeText(QString::asprintf("%02d:%02d", elapsed / 60, elapsed % 60));
  });
}

void GifFlow::finishRecording(std::optional<QString> location) {
  runner_.transition(*this, CapturePhase::idle);
  // Gone only after the dialogs: their event loops run posted work, the flow's deletion too.
  if (location) {
    offerFile(*location);
  } else {
    Alert alert;
    alert.style = AlertStyle::warning;
    alert.message = core::L("gif.failed");
    alert.informativeText = core::L("gif.failedDesc");
    alert.buttons = {core::L("about.ok")};
    context_.dialogs.runAlert(alert);
  }
  runner_.finished(*this);
}

void GifFlow::offerFile(const QString& location) {
  const QFileInfo info(location);
  Alert alert;
  alert.style = AlertStyle::warning;
  alert.message = core::L("gif.created").arg(fileSizeText(info.exists() ? info.size() : 0));
  alert.informativeText = core::L("gif.saveQuestion");
  alert.buttons = {core::L("gif.save"), core::L("gif.copy"), core::L("gif.cancel")};
  UserDialogs& dialogs = context_.dialogs;
  const int choice = dialogs.runAlert(alert);
  if (choice == 1) {
    if (auto mime = gif::gifMimeData(location)) QGuiApplication::clipboard()->setMimeData(mime.release());
  } else if (choice == 0) {
    const auto target = dialogs.askSaveFile(QStringLiteral("rollagram"), QStringLiteral("rollagram.gif"),
                                            QStringLiteral("GIF (*.gif)"));
    if (target) {
      // Written anew rather than copied: the temporary file is private (0600), a saved GIF is
      // an ordinary file of the user's. Replaced whole or not at all.
      QFile source(location);
      QString error = source.errorString();
      if (!source.open(QIODevice::ReadOnly) || !core::writeFileSafely(*target, source.readAll(), error)) {
        core::Log::system(core::format("[rollagram] GIF save error: %s", qUtf8Printable(error)));
      }
    }
  }
}

}  // namespace rollagram::app
