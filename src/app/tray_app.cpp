#include "app/tray_app.h"

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/app_delegate.h"
#include "app/app_icon.h"
#include "app/single_instance.h"
#include "app/user_dialogs.h"
#include "core/log.h"
#include "core/qt_scheduler.h"
#include "ocr/ocr_space_client.h"
#include "ocr/vision_recognizer.h"
#include "platform/factory.h"

namespace rollagram::app {

namespace {

int quitPipe[2] = {-1, -1};
std::atomic<bool> eventLoopRunning{false};

// Qt ends the process with exit(1) when the X server goes away. Running the static destructors
// then, with capture and stitch threads still at work, crashes; the line Qt printed is the one the
// user needs, so leave at once with its status.
extern "C" void leaveWithoutTeardown() {
  if (!eventLoopRunning.load()) return;
  std::fflush(nullptr);
  std::_Exit(1);
}

// Until the event loop can end the program in order, a quit signal ends it as by default: nothing
// is registered yet that needs releasing (the kernel drops the lock).
std::atomic<bool> quitThroughEventLoop{false};

extern "C" void onQuitSignal(int signal) {
  if (!quitThroughEventLoop.load()) {
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(quitPipe[1], &byte, 1);
}

// From the first moment of the start, SIGINT and SIGTERM reach us even when the starting program
// blocked or ignored them (a mask and ignored signals are inherited across exec).
void takeQuitSignals() {
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigset_t quitSignals;
  sigemptyset(&quitSignals);
  sigaddset(&quitSignals, SIGINT);
  sigaddset(&quitSignals, SIGTERM);
  pthread_sigmask(SIG_UNBLOCK, &quitSignals, nullptr);
}

// Once the application runs, SIGINT and SIGTERM end it through its event loop, so the hotkeys are
// released.
void quitOnSignals(AppDelegate& delegate) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, quitPipe) != 0) return;
  auto* notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, &delegate);
  QObject::connect(notifier, &QSocketNotifier::activated, &delegate, [&delegate] { delegate.quit(); });
  quitThroughEventLoop.store(true);
}

}  // namespace

int runTrayApplication(int argc, char** argv, const QStringList& words, QTextStream& out, QTextStream& err) {
  (void)out;
  const auto command = commandForArguments(words);
  if (!command && !words.isEmpty() && !words.first().contains(QLatin1String("://"))) {
    err << "rollagram: unknown command '" << words.first() << "'; see rollagram --help\n";
    return 2;
  }
  if (!command) {
    err << "rollagram: unknown link '" << words.first()
        << "'; links are rollagram://scrolling, rollagram://region, rollagram://ocr and rollagram://guide\n";
    return 2;
  }
  // Everything after the first link is ignored, as is a link of another scheme or host.
  const QString request = words.isEmpty() ? QStringLiteral("show") : words.first();
  takeQuitSignals();

  SingleInstance instance;
  if (instance.forward(request)) return 0;

  std::string noDisplay;
  const std::string backend = platform::sessionBackend(&noDisplay);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    if (backend.empty()) {
      err << "rollagram: " << QString::fromStdString(noDisplay) << "; the tray application needs one\n";
      return 1;
    }
    // Our windows go where the screen is captured: a native Wayland session is drawn through
    // Wayland, not through an X server beside it.
    if (backend == "wayland") qputenv("QT_QPA_PLATFORM", "wayland");
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("rollagram"));
  QApplication::setApplicationVersion(QStringLiteral(ROLLAGRAM_VERSION));
  QApplication::setWindowIcon(appIcon());
  QApplication::setQuitOnLastWindowClosed(false);

  if (!instance.listen()) {
    // Another instance started at the same moment; it takes the request.
    if (instance.forward(request)) return 0;
    err << "rollagram: cannot start the single-instance socket at " << instance.socketPath() << "\n";
    return 1;
  }

  core::QtScheduler scheduler;
  std::string error;
  std::unique_ptr<platform::Platform> platform = platform::createPlatform(scheduler, {}, &error);
  if (!platform) {
    err << "rollagram: " << QString::fromStdString(error) << "\n";
    return 1;
  }
  WidgetDialogs dialogs;
  int status = 0;
  {
    AppDelegate delegate(*platform, scheduler, dialogs);
    delegate.onQuit = [] { QApplication::quit(); };
    delegate.recognizeOnDevice = [&scheduler](const QImage& image, ocr::RecognitionCompletion completion) {
      ocr::recognizeWithVision(image, std::move(completion), scheduler);
    };
    delegate.recognizeOnline = [&scheduler](const QImage& image, ocr::RecognitionCompletion completion) {
      ocr::recognizeWithOCRSpace(image, std::move(completion), scheduler);
    };
    instance.onCommand = [&delegate](const QString& text) {
      if (text == QLatin1String("show")) {
        delegate.handleCommand(AppCommand::show);
      } else if (auto forwarded = commandForArguments({text})) {
        delegate.handleCommand(*forwarded);
      }
    };
    quitOnSignals(delegate);
    delegate.applicationDidFinishLaunching();
    core::Log::system(QStringLiteral("[rollagram] running on %1").arg(platform->name()));
    if (command && *command != AppCommand::show) {
      scheduler.post([&delegate, c = *command] { delegate.handleCommand(c); });
    }
    eventLoopRunning.store(true);
    static const bool registered = std::atexit(leaveWithoutTeardown) == 0;
    (void)registered;
    status = QApplication::exec();
    eventLoopRunning.store(false);
    delegate.applicationWillTerminate();
  }
  return status;
}

}  // namespace rollagram::app
