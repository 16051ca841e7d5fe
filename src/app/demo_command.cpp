#include "app/demo_command.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QThread>
#include <cstring>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/demo_document.h"
#include "app/document_viewer.h"
#include "app/image_output.h"
#include "app/scrolling_capture.h"
#include "core/private_display.h"
#include "core/qt_scheduler.h"
#include "platform/factory.h"

namespace rollagram::app {

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
constexpr QSize kViewport(640, 560);
constexpr QPoint kWindowPosition(60, 60);
constexpr int kSettleMilliseconds = 300;

// -1 when both show the same rows; else the first row (of the shorter height) that differs, or
// that height when one is only a prefix of the other.
int firstDifferentRow(const QImage& result, const QImage& document) {
  const QImage a = result.convertToFormat(QImage::Format_RGB32);
  const QImage b = document.convertToFormat(QImage::Format_RGB32);
  if (a.width() != b.width()) return 0;
  const int rows = std::min(a.height(), b.height());
  const std::size_t bytes = static_cast<std::size_t>(a.width()) * 4;
  for (int y = 0; y < rows; ++y) {
    if (std::memcmp(a.constScanLine(y), b.constScanLine(y), bytes) != 0) return y;
  }
  return a.height() == b.height() ? -1 : rows;
}

// Shows the window and lets it map and paint before anything looks at the screen.
void settle(QApplication& app) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < kSettleMilliseconds) {
    app.processEvents();
    QThread::msleep(10);
  }
}

}  // namespace

int runDemoCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
  auto fail = [&](int status, const QString& message) {
    err << "rollagram demo: " << message << "\n";
    err.flush();
    return status;
  };

  QCommandLineParser parser;
  const QCommandLineOption output(QStringLiteral("o"), QString(), QStringLiteral("FILE"));
  parser.addOption(output);
  if (!parser.parse(QStringList{QStringLiteral("rollagram demo")} + args)) {
    return fail(exitBadArguments, parser.errorText());
  }
  if (const QString repeated = repeatedOption(parser, {output}); !repeated.isEmpty()) {
    return fail(exitBadArguments, repeated);
  }
  if (!parser.positionalArguments().isEmpty()) {
    return fail(exitBadArguments, QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
  }
  const QString path = parser.isSet(output) ? parser.value(output) : QStringLiteral("/tmp/rollagram-demo.png");
  if (outputFormat(path).isEmpty()) {
    return fail(
        exitBadArguments,
        QStringLiteral("cannot write '%1': use a .png, .jpg or .pdf file, or - for PNG on standard output").arg(path));
  }
  if (const QString problem = outputProblem(path); !problem.isEmpty()) {
    return fail(exitFailure, QStringLiteral("cannot write '%1': %2").arg(path, problem));
  }
  if (QCoreApplication::instance() != nullptr) return fail(exitFailure, QStringLiteral("needs a process of its own"));

  quietQtMessages();
  // Declared first so that it goes last: the window's connection must close before the server does.
  core::PrivateDisplay display;
  QString displayError;
  if (!display.start(kScreenWidth, kScreenHeight, &displayError)) return fail(exitFailure, displayError);
  qputenv("DISPLAY", display.name().toLocal8Bit());
  err << "rollagram demo: virtual display " << display.name() << "\n";
  err.flush();

  static int argc = 3;
  static char name[] = "rollagram";
  static char platformFlag[] = "-platform";
  static char platformName[] = "xcb";
  static char* argv[] = {name, platformFlag, platformName, nullptr};
  QApplication app(argc, argv);
  StandardOutputToError quietStandardOutput;
  const StopSignals stopSignals;

  const QImage document = renderDemoDocument(kViewport.width());
  DocumentViewer viewer(document, kViewport);
  viewer.move(kWindowPosition);
  viewer.show();
  viewer.activateWindow();
  viewer.setFocus();
  settle(app);
  const QRect region = viewer.viewportOnScreen();

  RunOutcome outcome;
  {
    core::QtScheduler scheduler;
    std::string error;
    const std::unique_ptr<platform::Platform> platform = platform::createPlatform(scheduler, "x11", &error);
    if (!platform) {
      return fail(exitFailure, QStringLiteral("cannot use the virtual display: %1").arg(QString::fromStdString(error)));
    }
    outcome = runScrollingCapture(*platform, scheduler, region,
                                  {.autoScroll = true, .progressPrefix = QStringLiteral("rollagram demo")}, err);
  }
  if (!outcome.failure.isEmpty()) return fail(exitFailure, outcome.failure);

  const QImage result = overWhite(outcome.image);
  quietStandardOutput.restore();
  QString writeError;
  if (!writeImage(result, path, out, writeError)) {
    return fail(exitFailure, QStringLiteral("cannot write '%1': %2").arg(path, writeError));
  }
  const int differs = firstDifferentRow(result, document);
  if (path != QLatin1String("-")) out << path << "\n";
  out.flush();
  if (differs < 0) {
    err << "rollagram demo: " << result.width() << "x" << result.height()
        << " pixels, every row matches the page exactly\n";
    err.flush();
    return exitSuccess;
  }
  return fail(exitFailure, QStringLiteral("the result (%1x%2) differs from the page (%3x%4) from row %5 on")
                               .arg(result.width())
                               .arg(result.height())
                               .arg(document.width())
                               .arg(document.height())
                               .arg(differs));
}

}  // namespace rollagram::app
