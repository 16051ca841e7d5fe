#include "app/capture_command.h"

#include <unistd.h>

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/image_output.h"
#include "capture/capture_session.h"
#include "capture/coordinates.h"
#include "capture/screen_capture_service.h"
#include "capture/single_shot_capture.h"
#include "core/qt_scheduler.h"
#include "platform/factory.h"

namespace rollagram::app {
namespace {

constexpr double kFromTopSettleSeconds = 0.5;
constexpr int kPollMilliseconds = 100;

struct CaptureOptions {
  std::optional<QRect> region;  // top-left screen pixels
  std::optional<platform::WindowId> window;
  bool scrolling = false;
  bool autoScroll = false;
  bool fromTop = false;
  double maxSeconds = 0;  // 0 = no limit
  QString output;
};

struct BadArgument {
  QString message;
};

std::optional<QRect> parseRegion(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 4) return std::nullopt;
  int values[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    values[i] = parts[i].trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
  }
  if (values[2] <= 0 || values[3] <= 0) return std::nullopt;
  return QRect(values[0], values[1], values[2], values[3]);
}

std::optional<platform::WindowId> parseWindowId(const QString& text) {
  const QString word = text.trimmed();
  bool ok = false;
  const bool hex = word.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
  const qulonglong value = hex ? word.mid(2).toULongLong(&ok, 16) : word.toULongLong(&ok, 10);
  if (!ok || value == 0 || value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<platform::WindowId>(value);
}

QString defaultOutput() {
  return QDir::current().filePath(
      QStringLiteral("rollagram-%1.png").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
}

std::optional<BadArgument> parseOptions(const QStringList& args, CaptureOptions& options) {
  QCommandLineParser parser;
  const QCommandLineOption region(QStringLiteral("region"), QString(), QStringLiteral("X,Y,W,H"));
  const QCommandLineOption window(QStringLiteral("window"), QString(), QStringLiteral("ID"));
  const QCommandLineOption scrolling(QStringLiteral("scrolling"));
  const QCommandLineOption autoScroll(QStringLiteral("auto-scroll"));
  const QCommandLineOption fromTop(QStringLiteral("from-top"));
  const QCommandLineOption maxSeconds(QStringLiteral("max-seconds"), QString(), QStringLiteral("S"));
  const QCommandLineOption output(QStringLiteral("o"), QString(), QStringLiteral("FILE"));
  parser.addOptions({region, window, scrolling, autoScroll, fromTop, maxSeconds, output});
  if (!parser.parse(QStringList{QStringLiteral("rollagram capture")} + args)) return BadArgument{parser.errorText()};
  if (!parser.positionalArguments().isEmpty()) {
    return BadArgument{QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first())};
  }

  if (parser.isSet(region) && parser.isSet(window))
    return BadArgument{QStringLiteral("give --region or --window, not both")};
  if (parser.isSet(region)) {
    options.region = parseRegion(parser.value(region));
    if (!options.region) {
      return BadArgument{QStringLiteral("--region '%1' is not X,Y,W,H in whole pixels with a positive size")
                             .arg(parser.value(region))};
    }
  }
  if (parser.isSet(window)) {
    options.window = parseWindowId(parser.value(window));
    if (!options.window) {
      return BadArgument{
          QStringLiteral("--window '%1' is not a window id (decimal or 0x hex)").arg(parser.value(window))};
    }
  }

  options.scrolling = parser.isSet(scrolling);
  options.autoScroll = parser.isSet(autoScroll);
  options.fromTop = parser.isSet(fromTop);
  for (const QCommandLineOption* scrollingOnly : {&autoScroll, &fromTop, &maxSeconds}) {
    if (parser.isSet(*scrollingOnly) && !options.scrolling) {
      return BadArgument{QStringLiteral("--%1 needs --scrolling").arg(scrollingOnly->names().first())};
    }
  }
  if (options.scrolling && !options.region && !options.window) {
    return BadArgument{QStringLiteral("--scrolling needs --region or --window")};
  }
  if (parser.isSet(maxSeconds)) {
    bool ok = false;
    const double value = parser.value(maxSeconds).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0) {
      return BadArgument{QStringLiteral("--max-seconds '%1' is not a positive number").arg(parser.value(maxSeconds))};
    }
    options.maxSeconds = value;
  }

  options.output = parser.isSet(output) ? parser.value(output) : defaultOutput();
  if (outputFormat(options.output).isEmpty()) {
    return BadArgument{
        QStringLiteral("cannot write '%1': use a .png, .jpg or .pdf file, or - for PNG on standard output")
            .arg(options.output)};
  }
  return std::nullopt;
}

// SIGINT and SIGTERM end a running capture the way --max-seconds does: what was captured is kept.
std::atomic<bool> stopSignalled{false};

extern "C" void onStopSignal(int) { stopSignalled.store(true); }

class SignalGuard {
 public:
  SignalGuard() {
    stopSignalled.store(false);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInt_);
    sigaction(SIGTERM, &action, &previousTerm_);
  }
  ~SignalGuard() {
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
  }

 private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
};

void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) QTextStream(stderr) << message << "\n";
}

// Standard output carries only the result (a path, or the PNG itself with -o -): while the
// capture runs, the services' status lines for standard output go to standard error instead.
class StandardOutputToError {
 public:
  StandardOutputToError() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    if (saved_ >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
  }
  ~StandardOutputToError() { restore(); }
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
  }

 private:
  int saved_ = -1;
};

// A region in top-left screen pixels → the logic's points with the origin at the bottom-left.
QRectF toBottomLeftPoints(const capture::ScreenGeometry& geometry, const QRect& pixels) {
  const double scale = geometry.scale > 0 ? geometry.scale : 1.0;
  const QRectF points(pixels.x() / scale, pixels.y() / scale, pixels.width() / scale, pixels.height() / scale);
  return QRectF(points.x(), geometry.heightPoints() - points.y() - points.height(), points.width(), points.height());
}

struct Outcome {
  QImage image;
  QString failure;  // empty on success
};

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

Outcome runSingleCapture(platform::Platform& platform, core::Scheduler& scheduler, const CaptureOptions& options) {
  capture::SingleShotCapture capture(platform, scheduler);
  QEventLoop loop;
  Outcome result;
  auto done = [&](capture::CaptureOutcome outcome) {
    if (outcome.ok()) {
      result.image = outcome.image;
    } else if (options.window && outcome.failure->is(capture::CaptureError::noWindow)) {
      result.failure = QStringLiteral("no window 0x%1 on the screen").arg(*options.window, 0, 16);
    } else {
      result.failure = outcome.failure->description();
    }
    loop.quit();
  };
  if (options.window) {
    capture.captureWindow(*options.window, done);
  } else {
    const capture::ScreenGeometry geometry = capture::ScreenGeometry::of(platform.windowSystem());
    const QRect pixels = options.region.value_or(QRect(QPoint(0, 0), geometry.screenPixels));
    capture.captureRegion(toBottomLeftPoints(geometry, pixels), done);
  }
  loop.exec();
  if (result.failure.isEmpty() && result.image.isNull()) result.failure = QStringLiteral("the capture gave no image");
  return result;
}

Outcome runScrollingCapture(platform::Platform& platform, core::Scheduler& scheduler, const CaptureOptions& options,
                            const QRect& pixels, QTextStream& err) {
  const capture::ScreenGeometry geometry = capture::ScreenGeometry::of(platform.windowSystem());
  const QRectF region = toBottomLeftPoints(geometry, pixels);
  capture::ScreenCaptureService service(platform, scheduler);
  const std::shared_ptr<capture::CaptureSession> session =
      capture::CaptureSession::create(platform, scheduler, service);
  session->autoScroll = options.autoScroll;

  QEventLoop loop;
  Outcome result;
  bool started = false;
  bool stopping = false;
  bool finished = false;
  auto finish = [&](const QString& failure) {
    if (finished) return;
    finished = true;
    result.failure = failure;
    if (failure.isEmpty()) {
      const auto& last = session->lastResult();
      if (!last || last->image.isNull()) {
        result.failure = QStringLiteral("no frames were captured");
      } else if (last->inputFrameCount > 1 && last->elapsedTime == 0) {
        result.failure = QStringLiteral("stitching the %1 frames failed").arg(last->inputFrameCount);
      } else {
        result.image = last->image;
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
    if (stopSignalled.load()) requestStop();
    if (finished || !started) return;
    if (!session->isCapturing() && !stopping) {
      finish(QStringLiteral("the screen stream of the region failed"));
      return;
    }
    if (stopping) {
      progress.show(QStringLiteral("rollagram capture: stitching..."));
      return;
    }
    const QString mode = session->isAutoScrollActive()
                             ? QStringLiteral("auto-scroll, %1").arg(capture::scrollModeText(session->scrollMode()))
                             : QStringLiteral("manual");
    progress.show(
        QStringLiteral("rollagram capture: frames kept: %1 (%2)").arg(session->capturedFrames().size()).arg(mode));
  });
  poll.start();

  auto start = [&] {
    if (finished) return;
    if (const auto error = session->startCapture(region)) {
      session->stop();
      finish(QStringLiteral("the screen stream could not start: %1").arg(error->message));
      return;
    }
    started = true;
    if (options.maxSeconds > 0) {
      scheduler.postAfter(options.maxSeconds, [&] {
        if (!finished && session->isCapturing()) session->stop();
      });
    }
  };
  if (options.fromTop) {
    // Keys go to the window under the pointer on a desktop without a window manager.
    progress.show(QStringLiteral("rollagram capture: scrolling to the top"));
    platform.windowSystem().warpPointer(pixels.center());
    session->scrollInjector().scrollToTop([&] { scheduler.postAfter(kFromTopSettleSeconds, [&] { start(); }); });
  } else {
    scheduler.post([&] { start(); });
  }
  loop.exec();
  poll.stop();
  progress.finish();
  if (session->isCapturing()) session->stop();
  session->onCaptureComplete = nullptr;
  session->onStitchComplete = nullptr;
  return result;
}

}  // namespace

int runCaptureCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
  auto fail = [&](int status, const QString& message) {
    err << "rollagram capture: " << message << "\n";
    err.flush();
    return status;
  };

  CaptureOptions options;
  if (const std::optional<BadArgument> bad = parseOptions(args, options)) return fail(exitBadArguments, bad->message);
  // Errors are one line: Qt's own chatter (runtime directory, font warnings) stays out of it
  // unless diagnostics were asked for.
  if (qEnvironmentVariable("ROLLAGRAM_LOG") != QLatin1String("stderr")) qInstallMessageHandler(quietQtMessages);
  const std::unique_ptr<QGuiApplication> app = guiApplicationIfMissing();
  const SignalGuard signalGuard;
  if (qEnvironmentVariableIsEmpty("DISPLAY"))
    return fail(exitFailure, QStringLiteral("no X display: DISPLAY is not set"));

  StandardOutputToError quietStandardOutput;
  core::QtScheduler scheduler;
  std::string error;
  const std::unique_ptr<platform::Platform> platform = platform::createPlatform(scheduler, {}, &error);
  if (!platform)
    return fail(exitFailure, QStringLiteral("cannot reach the X display: %1").arg(QString::fromStdString(error)));

  Outcome outcome;
  if (options.scrolling) {
    QRect pixels;
    if (options.region) {
      pixels = *options.region;
    } else {
      bool found = false;
      for (const platform::WindowInfo& window : platform->windowSystem().windows(/*onScreenOnly=*/true)) {
        if (window.id != *options.window) continue;
        pixels = window.bounds;
        found = true;
        break;
      }
      if (!found) return fail(exitFailure, QStringLiteral("no window 0x%1 on the screen").arg(*options.window, 0, 16));
    }
    outcome = runScrollingCapture(*platform, scheduler, options, pixels, err);
  } else {
    outcome = runSingleCapture(*platform, scheduler, options);
  }
  if (!outcome.failure.isEmpty()) return fail(exitFailure, outcome.failure);

  quietStandardOutput.restore();
  QString writeError;
  if (!writeImage(overWhite(outcome.image), options.output, out, writeError)) {
    return fail(exitFailure, QStringLiteral("cannot write '%1': %2").arg(options.output, writeError));
  }
  if (options.output != QLatin1String("-")) out << options.output << "\n";
  out.flush();
  return exitSuccess;
}

}  // namespace rollagram::app
