// The tray application as a user runs it: the real program on its own X server, driven by real
// X input (XTest) — hotkeys, a drag and Return in the selection, buttons, a second process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <memory>

#include "core/settings.h"
#include "editor/pin_geometry.h"
#include "hotkeys/global_hotkey_manager.h"
#include "support/document_fixture.h"
#include "support/row_comparison.h"
#include "support/x_clipboard_reader.h"
#include "support/xvfb_server.h"
#include "viewer_process.h"

// X11 headers last: their macros clash with Qt and gtest names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace rollagram {
namespace {

constexpr int kViewportWidth = 600;
constexpr int kViewportHeight = 500;

class TrayApp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    std::string error;
    ASSERT_TRUE(server_.start({.width = 1280, .height = 1024}, &error)) << error;
    ASSERT_TRUE(QDir().mkpath(runtimeDir()));
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    settings([](core::Settings& s) { s.setBool(core::SettingsKey::hasSeenGuide, true); });

    support::DocumentOptions options;
    options.widthPoints = kViewportWidth;
    options.minHeightPoints = 2500;
    doc_ = std::make_unique<support::Document>(support::Document::render(options));
    const QString documentFile = dir_.filePath(QStringLiteral("document.png"));
    ASSERT_TRUE(doc_->content().save(documentFile));
    const auto viewport = e2e::startDocumentViewer(viewer_, environment(), documentFile, QPoint(100, 80),
                                                   QSize(kViewportWidth, kViewportHeight));
    ASSERT_TRUE(viewport) << "the viewer did not report its window";
    viewport_ = *viewport;

    input_ = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(input_, nullptr);
  }

  void TearDown() override {
    if (input_ != nullptr) XCloseDisplay(input_);
    for (QProcess* process : {&app_, &viewer_}) {
      if (process->state() == QProcess::NotRunning) continue;
      process->terminate();
      if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished(5000);
      }
    }
    server_.stop();
  }

  QString runtimeDir() const { return dir_.filePath(QStringLiteral("run")); }
  QString configDir() const { return dir_.filePath(QStringLiteral("config")); }

  // Writes the program's settings file before it starts.
  void settings(const std::function<void(core::Settings&)>& edit) const {
    auto store = std::make_shared<core::Settings>(configDir() + QStringLiteral("/rollagram/rollagram.conf"));
    core::Settings::setShared(store);
    edit(*store);
    store->sync();
    core::Settings::setShared(nullptr);
  }

  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(server_.display()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    env.insert(QStringLiteral("ROLLAGRAM_LOG"), QStringLiteral("stderr"));
    return env;
  }

  void startApp() {
    app_.setProcessEnvironment(environment());
    app_.start(QStringLiteral(ROLLAGRAM_BINARY), {});
    ASSERT_TRUE(app_.waitForStarted(10000));
    ASSERT_TRUE(waitForOutput("[Hotkey] Registered Ctrl+Shift+W for window", 20000)) << output_.toStdString();
  }

  void pump() {
    const QString out = QString::fromUtf8(app_.readAllStandardOutput());
    standardOutput_ += out;
    output_ += out;
    output_ += QString::fromUtf8(app_.readAllStandardError());
  }
  // Waits until the program has written `text` (on either stream) `times` times in all.
  bool waitForOutput(const QString& text, int timeoutMs = 10000, int times = 1) {
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
      pump();
      if (output_.count(text) >= times) return true;
      if (deadline.hasExpired() || app_.state() == QProcess::NotRunning) return false;
      app_.waitForReadyRead(100);
    }
  }
  void settle(int ms) {
    QThread::msleep(ms);
    pump();
  }

  // Presses the keys in order and releases them in reverse, as a user's chord.
  void chord(std::initializer_list<KeySym> keys) {
    std::vector<KeyCode> codes;
    for (KeySym key : keys) codes.push_back(XKeysymToKeycode(input_, key));
    for (KeyCode code : codes) XTestFakeKeyEvent(input_, code, True, 0);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(input_, *it, False, 0);
    XFlush(input_);
  }
  void moveTo(QPoint p) {
    XTestFakeMotionEvent(input_, -1, p.x(), p.y(), 0);
    XFlush(input_);
  }
  void drag(QPoint from, QPoint to) {
    moveTo(from);
    QThread::msleep(50);
    XTestFakeButtonEvent(input_, 1, True, 0);
    XFlush(input_);
    for (int step = 1; step <= 10; ++step) {
      QThread::msleep(20);
      moveTo(from + (to - from) * step / 10);
    }
    QThread::msleep(50);
    XTestFakeButtonEvent(input_, 1, False, 0);
    XFlush(input_);
  }
  void click(QPoint p) {
    moveTo(p);
    QThread::msleep(50);
    XTestFakeButtonEvent(input_, 1, True, 0);
    XTestFakeButtonEvent(input_, 1, False, 0);
    XFlush(input_);
  }

  // The scrolling hotkey, the viewer's document area dragged out, and A for auto-scroll.
  void selectViewportForScrolling() {
    chord({XK_Control_L, XK_Shift_L, XK_1});
    ASSERT_TRUE(waitForOutput("[rollagram] toggleCapture: state=idle")) << output_.toStdString();
    settle(800);
    drag(viewport_.topLeft(), viewport_.topLeft() + QPoint(viewport_.width(), viewport_.height()));
    settle(200);
    chord({XK_a});
  }

  // The on-screen frame of the top-level window with this title, once it is mapped.
  std::optional<QRect> windowFrame(const char* title, int timeoutMs = 10000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
      Window root = 0;
      Window parent = 0;
      Window* children = nullptr;
      unsigned int count = 0;
      std::optional<QRect> found;
      if (XQueryTree(input_, DefaultRootWindow(input_), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count && !found; ++i) {
          char* name = nullptr;
          XWindowAttributes attributes;
          if (XFetchName(input_, children[i], &name) != 0 && name != nullptr) {
            if (std::string(name) == title && XGetWindowAttributes(input_, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable) {
              found = QRect(attributes.x, attributes.y, attributes.width, attributes.height);
            }
            XFree(name);
          }
        }
        if (children != nullptr) XFree(children);
      }
      if (found) return found;
      settle(50);
    }
    return std::nullopt;
  }

  int runSecond(const QStringList& args) {
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(QStringLiteral(ROLLAGRAM_BINARY), args);
    if (!second.waitForFinished(20000)) return -1;
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
  }

  QTemporaryDir dir_;
  testing::XvfbServer server_;
  std::unique_ptr<support::Document> doc_;
  QProcess viewer_;
  QProcess app_;
  QRect viewport_;
  Display* input_ = nullptr;
  QString output_;          // both streams
  QString standardOutput_;  // standard output alone
};

TEST_F(TrayApp, RegionHotkeyDragAndReturnThenCopyPutsThePngOnTheClipboard) {
  startApp();
  chord({XK_Control_L, XK_Shift_L, XK_2});
  ASSERT_TRUE(waitForOutput("[rollagram] toggleSingleCapture: state=idle")) << output_.toStdString();
  settle(800);  // the overlay is mapped and holds the keyboard
  const QRect region(viewport_.x() + 40, viewport_.y() + 30, 220, 160);
  drag(region.topLeft(), region.topLeft() + QPoint(region.width(), region.height()));
  settle(200);
  chord({XK_Return});
  ASSERT_TRUE(waitForOutput("[rollagram] selected region: ")) << output_.toStdString();

  const auto panel = windowFrame("rollagram quick access");
  ASSERT_TRUE(panel) << output_.toStdString();
  const auto layout = editor::quickAccessLayout(region.size());
  const QPoint copyButton(panel->x() + int(layout.firstButtonX) + 18, panel->y() + panel->height() - 4 - 18);
  support::XClipboardReader reader(server_.display());
  ASSERT_TRUE(reader.isOpen());
  click(copyButton);
  ASSERT_TRUE(waitForOutput("[rollagram] clipboard: ")) << output_.toStdString();
  const auto png = reader.read("image/png");
  ASSERT_TRUE(png) << output_.toStdString();
  const QImage copied = QImage::fromData(*png, "PNG");
  const QImage expected = doc_->frame(kViewportHeight, 0).copy(region.translated(-viewport_.topLeft()));
  EXPECT_TRUE(support::rowsIdentical(copied.convertToFormat(expected.format()), expected));
  // The panel is gone after Copy.
  EXPECT_FALSE(windowFrame("rollagram quick access", 500));
}

TEST_F(TrayApp, ScrollingHotkeyWithAutoScrollOpensTheExactResult) {
  startApp();
  ASSERT_NO_FATAL_FAILURE(selectViewportForScrolling());
  ASSERT_TRUE(waitForOutput("[rollagram] autoScroll = ON")) << output_.toStdString();
  chord({XK_Return});
  ASSERT_TRUE(waitForOutput("[rollagram] onStitchComplete fired (auto-stop)", 240000)) << output_.toStdString();
  ASSERT_TRUE(windowFrame("rollagram")) << output_.toStdString();
  settle(500);
  support::XClipboardReader reader(server_.display());
  chord({XK_Control_L, XK_c});
  ASSERT_TRUE(waitForOutput("[rollagram] clipboard: ")) << output_.toStdString();
  const auto png = reader.read("image/png", 30000);
  ASSERT_TRUE(png) << output_.toStdString();
  const QImage result = QImage::fromData(*png, "PNG");
  const QImage expected = doc_->expectedStitch(kViewportHeight, {0, doc_->maxOffset(kViewportHeight)});
  EXPECT_TRUE(support::rowsIdentical(result.convertToFormat(expected.format()), expected)) << output_.toStdString();
}

TEST_F(TrayApp, SecondProcessesForwardAndEscapeCancelsTheSelection) {
  startApp();
  EXPECT_EQ(runSecond({"region"}), 0);
  ASSERT_TRUE(waitForOutput("[rollagram] toggleSingleCapture: state=idle")) << output_.toStdString();
  settle(800);
  chord({XK_Escape});
  settle(500);
  // Cancelled: the next request finds the application idle again.
  EXPECT_EQ(runSecond({"rollagram://area"}), 0);
  ASSERT_TRUE(waitForOutput("[rollagram] toggleSingleCapture: state=idle", 10000, 2)) << output_.toStdString();
  settle(800);
  chord({XK_Escape});
  settle(300);
  EXPECT_EQ(runSecond({"rollagram://nothing-here"}), 2);  // said so, not forwarded
  // Still one application: a second start only forwards.
  EXPECT_EQ(runSecond({}), 0);
  pump();
  EXPECT_EQ(output_.count("[rollagram] running on x11"), 1);
}

TEST_F(TrayApp, DiagnosticsStayOffStandardOutputAndEachHotkeyIsRegisteredOnce) {
  // Mirrored to standard error on request: each binding registered once, in Linux notation.
  startApp();
  settle(1000);
  EXPECT_EQ(output_.count("[Hotkey] Registered "), 5) << output_.toStdString();
  for (const char* line :
       {"[Hotkey] Registered Ctrl+Shift+1 for scrolling", "[Hotkey] Registered Ctrl+Shift+2 for region",
        "[Hotkey] Registered Ctrl+Shift+3 for ocr", "[Hotkey] Registered Ctrl+Shift+4 for repeat",
        "[Hotkey] Registered Ctrl+Shift+W for window"}) {
    EXPECT_EQ(output_.count(line), 1) << line;
  }
  EXPECT_EQ(standardOutput_, QString()) << "diagnostics belong to the journal";
  // The bindings work.
  chord({XK_Control_L, XK_Shift_L, XK_2});
  EXPECT_TRUE(waitForOutput("[rollagram] toggleSingleCapture: state=idle")) << output_.toStdString();
  EXPECT_EQ(standardOutput_, QString());
  app_.terminate();
  ASSERT_TRUE(app_.waitForFinished(10000));

  // Without ROLLAGRAM_LOG nothing is written to either stream once it runs.
  output_.clear();
  standardOutput_.clear();
  QProcessEnvironment quiet = environment();
  quiet.remove(QStringLiteral("ROLLAGRAM_LOG"));
  app_.setProcessEnvironment(quiet);
  app_.start(QStringLiteral(ROLLAGRAM_BINARY), {});
  ASSERT_TRUE(app_.waitForStarted(10000));
  settle(3000);
  EXPECT_EQ(runSecond({}), 0);  // forwarded: the first one is up and listening
  settle(500);
  EXPECT_EQ(app_.state(), QProcess::Running);
  EXPECT_EQ(output_, QString());
}

TEST_F(TrayApp, StoredBindingIsTheOneRegistered) {
  // Alt+Ctrl+K in the stored form: key code 40, option 0x800 | command 0x100.
  settings([](core::Settings&) {
    hotkeys::GlobalHotkeyManager::saveConfig(hotkeys::HotkeySlot::region, hotkeys::HotkeyConfig{40, 0x900});
  });
  startApp();
  chord({XK_Control_L, XK_Shift_L, XK_2});
  settle(1000);
  EXPECT_FALSE(output_.contains("toggleSingleCapture")) << output_.toStdString();
  chord({XK_Control_L, XK_Alt_L, XK_k});
  EXPECT_TRUE(waitForOutput("[rollagram] toggleSingleCapture: state=idle")) << output_.toStdString();
}

// Losing the X server ends the program with one line and status 1, whatever it was doing.
class TrayAppServerLoss : public TrayApp {
 protected:
  void expectCleanEnd() {
    // Our own connection goes first: Xlib ends a process whose server vanishes under it.
    XCloseDisplay(input_);
    input_ = nullptr;
    server_.stop();
    ASSERT_TRUE(app_.waitForFinished(20000)) << "the program hangs without its X server";
    pump();
    EXPECT_EQ(app_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app_.exitCode(), 1);
    EXPECT_TRUE(output_.contains("X11 connection broke") || output_.contains("X server")) << output_.toStdString();
  }
};

TEST_F(TrayAppServerLoss, WhileIdle) {
  startApp();
  expectCleanEnd();
}

TEST_F(TrayAppServerLoss, DuringAScrollingCapture) {
  startApp();
  ASSERT_NO_FATAL_FAILURE(selectViewportForScrolling());
  chord({XK_Return});
  ASSERT_TRUE(waitForOutput("[rollagram] capture started")) << output_.toStdString();
  settle(1500);
  expectCleanEnd();
}

TEST_F(TrayAppServerLoss, DuringAGIFRecording) {
  startApp();
  EXPECT_EQ(runSecond({"gif"}), 0);
  settle(800);
  drag(viewport_.topLeft(), viewport_.topLeft() + QPoint(200, 150));
  settle(200);
  chord({XK_Return});
  ASSERT_TRUE(waitForOutput("[rollagram] selected region: ")) << output_.toStdString();
  settle(5000);  // the countdown, then recording
  expectCleanEnd();
}

// SIGTERM ends the program at any moment of its start: while it waits for an earlier instance
// that never answers, while it loads, and once it runs.
TEST(TrayStart, TerminateEndsItAtEveryStageOfTheStart) {
  QTemporaryDir dir;
  testing::XvfbServer server;
  std::string error;
  ASSERT_TRUE(server.start({.width = 800, .height = 600}, &error)) << error;
  const QString runtime = dir.filePath(QStringLiteral("run"));
  ASSERT_TRUE(QDir().mkpath(runtime));
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(server.display()));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

  // An earlier instance that takes connections and never answers: the new one waits for it.
  const QString socketPath = runtime + QStringLiteral("/rollagram-_%1.sock").arg(server.displayNumber());
  const auto silentInstance = [&socketPath]() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(socketPath);
    std::memcpy(address.sun_path, name.constData(), std::min<size_t>(name.size(), sizeof address.sun_path - 1));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  };
  // How the starting program left SIGTERM: a launcher's blocked mask and ignored signals are
  // inherited across exec.
  enum class Inherited { asUsual, blocked, ignored };
  const struct {
    const char* name;
    bool silentInstance;
    int delayMs;
    Inherited inherited;
  } cases[] = {
      {"waiting for a silent instance", true, 500, Inherited::asUsual},
      {"at once", false, 0, Inherited::asUsual},
      {"while it loads", false, 150, Inherited::asUsual},
      {"while it loads, later", false, 400, Inherited::asUsual},
      {"once it runs", false, 3000, Inherited::asUsual},
      {"blocked by the launcher, while it loads", false, 150, Inherited::blocked},
      {"blocked by the launcher, once it runs", false, 3000, Inherited::blocked},
      {"ignored by the launcher, waiting for a silent instance", true, 500, Inherited::ignored},
      {"ignored by the launcher, once it runs", false, 3000, Inherited::ignored},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(socketPath);
    const int silent = c.silentInstance ? silentInstance() : -1;
    if (c.silentInstance) ASSERT_GE(silent, 0);
    QProcess app;
    app.setProcessEnvironment(env);
    app.setChildProcessModifier([inherited = c.inherited]() {
      if (inherited == Inherited::ignored) ::signal(SIGTERM, SIG_IGN);
      if (inherited == Inherited::blocked) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &set, nullptr);
      }
    });
    app.start(QStringLiteral(ROLLAGRAM_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    QThread::msleep(c.delayMs);
    ::kill(pid_t(app.processId()), SIGTERM);
    const bool ended = app.waitForFinished(5000);
    EXPECT_TRUE(ended) << "still running 5 s after SIGTERM";
    if (!ended) {
      app.kill();
      app.waitForFinished(5000);
    }
    if (silent >= 0) ::close(silent);
  }
  server.stop();
}

}  // namespace
}  // namespace rollagram
