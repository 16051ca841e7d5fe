#include "app/scrolling_capture.h"

#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <memory>

#include "app/stitch_warnings.h"
#include "capture/capture_session.h"
#include "capture/screen_capture_service.h"

namespace rollagram::app {

namespace {

constexpr double kFromTopSettleSeconds = 0.5;
constexpr int kPollMilliseconds = 100;

std::atomic<bool> stopSignalled{false};

extern "C" void onStopSignal(int) { stopSignalled.store(true); }

// The status line while a scrolling capture runs: rewritten in place on a terminal, one line per
// change otherwise.
class ProgressLine {
 public:
  explicit ProgressLine(QTextStream& err) : err_(err), terminal_(isatty(STDERR_FILENO) == 1) {}

  void show(const QString& text) {
    if (text == last_) return;
    last_ = text;
    if (terminal_) {
      err_ << "\r" << text << "\x1b[K";
    } else {
      err_ << text << "\n";
    }
    err_.flush();
    open_ = terminal_;
  }
  void finish() {
    if (open_) err_ << "\n";
    err_.flush();
    open_ = false;
  }

 private:
  QTextStream& err_;
  bool terminal_;
  bool open_ = false;
  QString last_;
};

void criticalQtMessagesOnly(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

void quietQtMessages() {
  if (qEnvironmentVariable("ROLLAGRAM_LOG") != QLatin1String("stderr")) qInstallMessageHandler(criticalQtMessagesOnly);
}

StopSignals::StopSignals() {
  stopSignalled.store(false);
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previousInt_);
  sigaction(SIGTERM, &action, &previousTerm_);
}

StopSignals::~StopSignals() {
  sigaction(SIGINT, &previousInt_, nullptr);
  sigaction(SIGTERM, &previousTerm_, nullptr);
}

bool StopSignals::requested() { return stopSignalled.load(); }

StandardOutputToError::StandardOutputToError() {
  std::fflush(stdout);
  saved_ = dup(STDOUT_FILENO);
  if (saved_ >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
}

void StandardOutputToError::restore() {
  if (saved_ < 0) return;
  std::fflush(stdout);
  dup2(saved_, STDOUT_FILENO);
  close(saved_);
  saved_ = -1;
}

QRectF toBottomLeftPoints(const capture::ScreenGeometry& geometry, const QRect& pixels) {
  const double scale = geometry.scale > 0 ? geometry.scale : 1.0;
  const QRectF points(pixels.x() / scale, pixels.y() / scale, pixels.width() / scale, pixels.height() / scale);
  return QRectF(points.x(), geometry.heightPoints() - points.y() - points.height(), points.width(), points.height());
}

RunOutcome runScrollingCapture(platform::Platform& platform, core::Scheduler& scheduler, const QRect& pixels,
                               const ScrollingCaptureOptions& options, QTextStream& err) {
  const capture::ScreenGeometry geometry = capture::ScreenGeometry::of(platform.windowSystem());
  const QRectF region = toBottomLeftPoints(geometry, pixels);
  capture::ScreenCaptureService service(platform, scheduler);
  const std::shared_ptr<capture::CaptureSession> session =
      capture::CaptureSession::create(platform, scheduler, service);
  session->autoScroll = options.autoScroll;

  QEventLoop loop;
  RunOutcome result;
  bool started = false;
  bool stopping = false;
  bool finished = false;
  QString streamFailure;
  session->onError = [&](const platform::PlatformError& error) {
    streamFailure = QStringLiteral("the screen stream failed: %1").arg(error.message);
  };
  auto finish = [&](const QString& failure) {
    if (finished) return;
    finished = true;
    result.failure = failure;
    if (failure.isEmpty() && !streamFailure.isEmpty()) {
      // What was kept before the failure is still written; the failure is still the outcome.
      const auto& last = session->lastResult();
      if (last && !last->image.isNull()) {
        result.image = last->image;
        result.warnings = stitchWarnings(*last);
      }
      result.failure = streamFailure;
    } else if (failure.isEmpty()) {
      const auto& last = session->lastResult();
      if (!last || last->image.isNull()) {
        result.failure = QStringLiteral("no frames were captured");
      } else if (last->inputFrameCount > 1 && last->elapsedTime == 0) {
        result.failure = QStringLiteral("stitching the %1 frames failed").arg(last->inputFrameCount);
      } else {
        result.image = last->image;
        result.warnings = stitchWarnings(*last);
      }
    }
    loop.quit();
  };
  session->onCaptureComplete = [&] {
    stopping = true;
    // Several frames are stitched in the background; one or none is the result already.
    const auto& last = session->lastResult();
    if (!last || last->inputFrameCount <= 1) finish({});
  };
  session->onStitchComplete = [&] { finish({}); };
  auto requestStop = [&] {
    if (started && session->isCapturing()) session->stop();
    if (!started) finish(QStringLiteral("stopped before the capture started"));
  };

  ProgressLine progress(err);
  QTimer poll;
  poll.setInterval(kPollMilliseconds);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (StopSignals::requested()) requestStop();
    if (finished || !started) return;
    if (!session->isCapturing() && !stopping) {
      finish(QStringLiteral("the screen stream of the region failed"));
      return;
    }
    if (stopping) {
      progress.show(options.progressPrefix + QStringLiteral(": stitching..."));
      return;
    }
    const QString mode = session->isAutoScrollActive()
                             ? QStringLiteral("auto-scroll, %1").arg(capture::scrollModeText(session->scrollMode()))
                             : QStringLiteral("manual");
    progress.show((options.progressPrefix + QStringLiteral(": frames kept: %1 (%2)"))
                      .arg(session->capturedFrames().size())
                      .arg(mode));
  });
  poll.start();

  // Timers and injector completions can outlive this function; they do nothing once it returned.
  const auto alive = std::make_shared<bool>(true);
  auto start = [&] {
    if (finished) return;
    if (const auto error = session->startCapture(region)) {
      session->stop();
      finish(QStringLiteral("the screen stream could not start: %1").arg(error->message));
      return;
    }
    started = true;
    if (options.maxSeconds > 0) {
      scheduler.postAfter(options.maxSeconds, [&, alive] {
        if (*alive && !finished && session->isCapturing()) session->stop();
      });
    }
  };
  if (options.fromTop) {
    progress.show(options.progressPrefix + QStringLiteral(": scrolling to the top"));
    platform.windowSystem().warpPointer(pixels.center());
    const QPointF centre(region.center().x(), geometry.heightPoints() - region.center().y());
    session->scrollInjector().scrollToTop(centre, [&, alive] {
      if (!*alive) return;
      scheduler.postAfter(kFromTopSettleSeconds, [&, alive] {
        if (*alive) start();
      });
    });
  } else {
    scheduler.post([&, alive] {
      if (*alive) start();
    });
  }
  loop.exec();
  *alive = false;
  poll.stop();
  progress.finish();
  if (session->isCapturing()) session->stop();
  session->onCaptureComplete = nullptr;
  session->onStitchComplete = nullptr;
  return result;
}

}  // namespace rollagram::app
