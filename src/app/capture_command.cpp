#include "app/capture_command.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/image_output.h"
#include "app/scrolling_capture.h"
#include "capture/coordinates.h"
#include "capture/single_shot_capture.h"
#include "core/gui_application.h"
#include "core/qt_scheduler.h"
#include "platform/factory.h"

namespace rollagram::app {
namespace {

struct CaptureOptions {
  std::optional<QRect> region;  // top-left screen pixels
  std::optional<platform::WindowId> window;
  bool scrolling = false;
  bool autoScroll = false;
  bool fromTop = false;
  double maxSeconds = 0;  // 0 = no limit
  QString output;
  std::string platform;  // empty: the session's own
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
  // No screen is that large: refused before any edge (x + width) could overflow.
  for (int value : values) {
    if (std::abs(static_cast<long long>(value)) > capture::ScreenGeometry::kMaxCoordinate) return std::nullopt;
  }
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
  const QCommandLineOption platformName(QStringLiteral("platform"), QString(), QStringLiteral("NAME"));
  parser.addOptions({region, window, scrolling, autoScroll, fromTop, maxSeconds, output, platformName});
  if (!parser.parse(QStringList{QStringLiteral("rollagram capture")} + args)) return BadArgument{parser.errorText()};
  if (const QString repeated =
          repeatedOption(parser, {region, window, scrolling, autoScroll, fromTop, maxSeconds, output, platformName});
      !repeated.isEmpty())
    return BadArgument{repeated};
  if (!parser.positionalArguments().isEmpty()) {
    return BadArgument{QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first())};
  }

  if (parser.isSet(region) && parser.isSet(window))
    return BadArgument{QStringLiteral("give --region or --window, not both")};
  if (parser.isSet(region)) {
    options.region = parseRegion(parser.value(region));
    if (!options.region) {
      return BadArgument{
          QStringLiteral("--region '%1' is not X,Y,W,H in whole pixels with a positive size (at most %2)")
              .arg(parser.value(region))
              .arg(capture::ScreenGeometry::kMaxCoordinate)};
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

  if (parser.isSet(platformName)) {
    const QString name = parser.value(platformName);
    if (name != QLatin1String("x11") && name != QLatin1String("wayland"))
      return BadArgument{QStringLiteral("--platform '%1' is not x11 or wayland").arg(name)};
    options.platform = name.toStdString();
  }

  options.output = parser.isSet(output) ? parser.value(output) : defaultOutput();
  if (outputFormat(options.output).isEmpty()) {
    return BadArgument{
        QStringLiteral("cannot write '%1': use a .png, .jpg or .pdf file, or - for PNG on standard output")
            .arg(options.output)};
  }
  return std::nullopt;
}

// Names a desktop without a window list (a portal client sees no other window), so "no window"
// is not read as a wrong id.
QString noWindowText(platform::Platform& platform, platform::WindowId window) {
  QString text = QStringLiteral("no window 0x%1 on the screen").arg(window, 0, 16);
  if (platform.windowSystem().windows(/*onScreenOnly=*/false).empty()) {
    text += QStringLiteral(" (this desktop gives rollagram no window list)");
  }
  return text;
}

RunOutcome runSingleCapture(platform::Platform& platform, core::Scheduler& scheduler, const CaptureOptions& options) {
  capture::SingleShotCapture capture(platform, scheduler);
  QEventLoop loop;
  RunOutcome result;
  auto done = [&](capture::CaptureOutcome outcome) {
    if (outcome.ok()) {
      result.image = outcome.image;
    } else if (options.window && outcome.failure->is(capture::CaptureError::noWindow)) {
      result.failure = noWindowText(platform, *options.window);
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

}  // namespace

int runCaptureCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
  auto fail = [&](int status, const QString& message) {
    err << "rollagram capture: " << message << "\n";
    err.flush();
    return status;
  };

  CaptureOptions options;
  if (const std::optional<BadArgument> bad = parseOptions(args, options)) return fail(exitBadArguments, bad->message);
  if (const QString problem = outputProblem(options.output); !problem.isEmpty()) {
    return fail(exitFailure, QStringLiteral("cannot write '%1': %2").arg(options.output, problem));
  }
  quietQtMessages();
  const std::unique_ptr<QGuiApplication> app = core::guiApplicationIfMissing();
  const StopSignals stopSignals;
  std::string error;
  const std::string backend = options.platform.empty() ? platform::sessionBackend(&error) : options.platform;
  if (backend.empty()) return fail(exitFailure, QString::fromStdString(error));

  StandardOutputToError quietStandardOutput;
  core::QtScheduler scheduler;
  const std::unique_ptr<platform::Platform> platform = platform::createPlatform(scheduler, backend, &error);
  if (!platform) {
    const QString what = backend == "wayland" ? QStringLiteral("the Wayland compositor")
                         : backend == "x11"   ? QStringLiteral("the X display")
                                              : QStringLiteral("the %1 platform").arg(QString::fromStdString(backend));
    return fail(exitFailure, QStringLiteral("cannot reach %1: %2").arg(what, QString::fromStdString(error)));
  }

  RunOutcome outcome;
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
      if (!found) return fail(exitFailure, noWindowText(*platform, *options.window));
    }
    const capture::OnScreen onScreen = capture::clipToScreen(pixels, platform->windowSystem().screenSize());
    if (!onScreen.problem.isEmpty()) return fail(exitFailure, onScreen.problem);
    pixels = onScreen.pixels;
    outcome = runScrollingCapture(*platform, scheduler, pixels,
                                  {options.autoScroll, options.fromTop, options.maxSeconds}, err);
  } else {
    outcome = runSingleCapture(*platform, scheduler, options);
  }
  if (!outcome.failure.isEmpty() && outcome.image.isNull()) return fail(exitFailure, outcome.failure);
  for (const QString& warning : outcome.warnings) err << "rollagram capture: warning: " << warning << "\n";
  err.flush();
  if (!outcome.failure.isEmpty()) {
    // Frames were kept before the failure: keep them in the output, and still say it failed.
    QString writeError;
    if (options.output != QLatin1String("-") && writeImage(overWhite(outcome.image), options.output, out, writeError)) {
      return fail(exitFailure,
                  QStringLiteral("%1; the frames kept before it are in '%2'").arg(outcome.failure, options.output));
    }
    return fail(exitFailure, outcome.failure);
  }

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
