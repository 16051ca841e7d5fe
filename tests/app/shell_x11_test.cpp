// The tray application's windows on a real X server: the status menu and the guide as the user
// sees them (screenshots in test-output/app), and the single-instance socket's checks.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <thread>

#include "app/app_delegate.h"
#include "app/single_instance.h"
#include "core/qt_scheduler.h"
#include "core/settings.h"
#include "hotkeys/global_hotkey_manager.h"
#include "hotkeys/preferences_window.h"
#include "overlays/countdown_overlay.h"
#include "overlays/preview_window.h"
#include "overlays/selection_overlay.h"
#include "overlays/selection_view.h"
#include "platform/factory.h"
#include "support/xvfb_qt_test.h"

// X11 headers last: their macros clash with Qt names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace rollagram::app {
namespace {

struct SilentDialogs : UserDialogs {
  int runAlert(const Alert&) override { return 1; }
  std::optional<QString> askSaveFile(const QString&, const QString&, const QString&) override { return {}; }
  std::optional<std::pair<QString, core::ImageFormat>> askSaveImage() override { return {}; }
};

class ShellX11Test : public rollagram::testing::XvfbQtTest {
 protected:
  void SetUp() override {
    XvfbQtTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    core::Settings::setShared(std::make_shared<core::Settings>(folder_.filePath("rollagram.conf")));
    platform_ = platform::createPlatform(scheduler_, "x11");
    ASSERT_NE(platform_, nullptr);
  }
  void TearDown() override {
    delegate_.reset();
    platform_.reset();
    core::Settings::setShared(nullptr);
    XvfbQtTest::TearDown();
  }
  void screenshot(const QString& name) {
    QApplication::processEvents();
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    QDir().mkpath(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR));
    shot.save(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR "/") + name);
  }

  void launch() {
    core::Settings::shared().setBool(core::SettingsKey::hasSeenGuide, true);
    delegate_ = std::make_unique<AppDelegate>(*platform_, scheduler_, dialogs_);
    delegate_->autostartFolder = folder_.filePath("autostart");
    delegate_->applicationDidFinishLaunching();
  }
  // Keys as the user types them: XTest on a connection of the test's own.
  void typeKeys(std::initializer_list<unsigned long> keysyms) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    for (unsigned long keysym : keysyms) XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), True, 0);
    for (auto it = std::rbegin(keysyms); it != std::rend(keysyms); ++it) {
      XTestFakeKeyEvent(display, XKeysymToKeycode(display, *it), False, 0);
    }
    XSync(display, False);
    XCloseDisplay(display);
  }
  // A drag with the left button, as the user's mouse does it.
  void drag(QPoint from, QPoint to) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XTestFakeMotionEvent(display, -1, from.x(), from.y(), 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeMotionEvent(display, -1, (from.x() + to.x()) / 2, (from.y() + to.y()) / 2, 20);
    XTestFakeMotionEvent(display, -1, to.x(), to.y(), 20);
    XTestFakeButtonEvent(display, 1, False, 20);
    XSync(display, False);
    XCloseDisplay(display);
  }
  // A region of the screen in the capture's points (origin bottom-left), from top-left pixels.
  QRectF region(QRect pixels) {
    const int height = QGuiApplication::primaryScreen()->geometry().height();
    return QRectF(pixels.x(), height - pixels.y() - pixels.height(), pixels.width(), pixels.height());
  }

  QTemporaryDir folder_;
  core::QtScheduler scheduler_;
  std::unique_ptr<platform::Platform> platform_;
  SilentDialogs dialogs_;
  std::unique_ptr<AppDelegate> delegate_;
};

TEST_F(ShellX11Test, StatusMenuPopsUpAtThePointerWithEveryItem) {
  core::Settings::shared().setBool(core::SettingsKey::hasSeenGuide, true);
  delegate_ = std::make_unique<AppDelegate>(*platform_, scheduler_, dialogs_);
  delegate_->autostartFolder = folder_.filePath("autostart");
  delegate_->applicationDidFinishLaunching();
  QCursor::setPos(200, 150);
  delegate_->popUpStatusMenu();
  QMenu* menu = delegate_->statusMenu();
  ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
  EXPECT_TRUE(menu->geometry().contains(QPoint(201, 151)) || menu->geometry().topLeft() == QPoint(200, 150));
  // Every item is on screen and tall enough to read.
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    EXPECT_GE(menu->actionGeometry(action).height(), 16) << action->text().toStdString();
  }
  screenshot(QStringLiteral("status_menu.png"));
  menu->hide();
}

TEST_F(ShellX11Test, GuideWindowAtFirstStart) {
  delegate_ = std::make_unique<AppDelegate>(*platform_, scheduler_, dialogs_);
  delegate_->applicationDidFinishLaunching();
  QWidget* guide = delegate_->guideWindow();
  ASSERT_NE(guide, nullptr);
  ASSERT_TRUE(waitFor([&] { return guide->isVisible(); }));
  // As wide as designed, as tall as its texts need.
  EXPECT_EQ(guide->width(), 460);
  EXPECT_GE(guide->height(), 430);
  EXPECT_TRUE(guide->findChild<QCheckBox*>()->isChecked());
  screenshot(QStringLiteral("guide.png"));
}

// A capture hotkey pressed while a real modal message box is open: nothing opens under the box
// (where it would get no mouse input); once the box is closed the selection opens and a real drag
// selects a region in it.
TEST_F(ShellX11Test, AHotkeyUnderAModalAlertOpensItsSelectionWhenTheAlertCloses) {
  WidgetDialogs widgets;
  core::Settings::shared().setBool(core::SettingsKey::hasSeenGuide, true);
  delegate_ = std::make_unique<AppDelegate>(*platform_, scheduler_, widgets);
  delegate_->applicationDidFinishLaunching();
  bool overlayUnderTheAlert = true;
  bool alertWasOpen = false;
  QTimer::singleShot(500, [&] { typeKeys({XK_Control_L, XK_Shift_L, XK_2}); });
  QTimer::singleShot(1500, [&] {
    overlayUnderTheAlert = delegate_->selectionOverlay() != nullptr;
    if (QWidget* alert = QApplication::activeModalWidget()) {
      alertWasOpen = true;
      alert->close();
    }
  });
  delegate_->request(CaptureKind::repeat);  // no region yet: "No Previous Selection" until closed
  EXPECT_TRUE(alertWasOpen);
  EXPECT_FALSE(overlayUnderTheAlert);
  ASSERT_TRUE(waitFor(
      [&] { return delegate_->selectionOverlay() != nullptr && delegate_->selectionOverlay()->view()->isVisible(); }));
  EXPECT_EQ(delegate_->currentKind(), CaptureKind::region);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  QThread::msleep(200);
  drag(QPoint(200, 200), QPoint(500, 400));
  const overlays::SelectionView* view = delegate_->selectionOverlay()->view();
  EXPECT_TRUE(waitFor([&] { return view->mode() == overlays::Mode::adjusting; }));
}

// The title bar's × (WM_DELETE_WINDOW, as a window manager sends it) only hides Preferences: the
// menu's item and a forwarded command show it again.
TEST_F(ShellX11Test, PreferencesClosedByTheTitleBarOpenAgain) {
  launch();
  delegate_->preferencesServices.apiKey = {};
  for (int round = 0; round < 2; ++round) {
    if (round == 0) {
      delegate_->showPreferences();
    } else {
      delegate_->handleCommand(AppCommand::preferences);
    }
    QWidget* window = delegate_->preferencesWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitFor([&] { return window->isVisible(); })) << round;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window->winId();
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window->winId(), False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    ASSERT_TRUE(waitFor([&] { return !window->isVisible(); })) << round;
  }
  delegate_->showPreferences();
  ASSERT_NE(delegate_->preferencesWindow(), nullptr);
  EXPECT_TRUE(waitFor([&] { return delegate_->preferencesWindow()->isVisible(); }));
}

// Real key presses through the X server's passive grabs: the key the preview names stops a
// scrolling capture, and Escape cancels a GIF recording during its countdown.
TEST_F(ShellX11Test, TheNamedStopKeyStopsAndEscapeCancelsTheCountdown) {
  launch();
  delegate_->request(CaptureKind::scrolling);
  ASSERT_NE(delegate_->selectionOverlay(), nullptr);
  delegate_->selectionOverlay()->view()->onComplete(region(QRect(100, 100, 300, 200)));
  ASSERT_TRUE(waitFor([&] { return delegate_->capturePhase() == CapturePhase::capturing; }));
  ASSERT_NE(delegate_->previewWindow(), nullptr);
  EXPECT_TRUE(delegate_->previewWindow()->labelText().contains("Ctrl+Shift+1"))
      << delegate_->previewWindow()->labelText().toStdString();
  QThread::msleep(600);  // past the hotkey's debounce
  typeKeys({XK_Control_L, XK_Shift_L, XK_1});
  ASSERT_TRUE(waitFor([&] { return delegate_->capturePhase() == CapturePhase::idle; }));
  EXPECT_FALSE(delegate_->captureSession().isCapturing());
  EXPECT_FALSE(delegate_->hotkeyManager().isEscapeRegistered());

  delegate_->request(CaptureKind::gif);
  ASSERT_NE(delegate_->selectionOverlay(), nullptr);
  delegate_->selectionOverlay()->view()->onComplete(region(QRect(100, 100, 300, 200)));
  ASSERT_TRUE(waitFor([&] { return delegate_->countdownOverlay() != nullptr; }));
  typeKeys({XK_Escape});
  ASSERT_TRUE(waitFor([&] { return delegate_->capturePhase() == CapturePhase::idle; }));
  EXPECT_EQ(delegate_->countdownOverlay(), nullptr);
  // Past the end of the countdown: nothing records.
  EXPECT_FALSE(waitFor([&] { return delegate_->gifRecorder() != nullptr; }, 4000));
}

// The listening socket is reachable by its user only, and a peer of another user is refused even
// when it gets through to the socket.
TEST_F(ShellX11Test, SingleInstanceRefusesOtherUsers) {
  const QString path = folder_.filePath("run/instance.sock");
  SingleInstance instance(path);
  QStringList received;
  instance.onCommand = [&](const QString& command) { received << command; };
  ASSERT_TRUE(instance.listen());
  EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).permissions() &
                (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions());

  // Same user: a second instance does not start, the command arrives.
  SingleInstance second(path);
  EXPECT_FALSE(second.listen());

  if (::getuid() != 0) GTEST_SKIP() << "another user can be tried only when the test runs as root";
  // A process of another user (nobody) that is let into the folder tries to hand over a command.
  QFile::setPermissions(QFileInfo(path).absolutePath(),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther | QFile::ReadOther);
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther);
  QFile::setPermissions(folder_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    SingleInstance intruder(path);
    ::_exit(intruder.forward(QStringLiteral("region"), 2000) ? 0 : 1);
  }
  int status = 0;
  ASSERT_TRUE(waitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10000));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);  // no acknowledgement
  QApplication::processEvents();
  EXPECT_TRUE(received.isEmpty());

  // Same user again: accepted.
  SingleInstance friendly(path);
  bool acknowledged = false;
  std::thread sender([&] { acknowledged = friendly.forward(QStringLiteral("gif"), 5000); });
  ASSERT_TRUE(waitFor([&] { return !received.isEmpty(); }, 8000));
  sender.join();
  EXPECT_TRUE(acknowledged);
  EXPECT_EQ(received, QStringList{"gif"});
}

// Which instance runs is decided by a lock, not by whether a socket answers in time: with the
// lock held elsewhere and no socket at all (a running instance that is slow to answer, or has
// every descriptor taken by idle connections), a second one does not take over.
TEST_F(ShellX11Test, SingleInstanceIsDecidedByTheLock) {
  const QString path = folder_.filePath("run/instance.sock");
  ASSERT_TRUE(QDir().mkpath(folder_.filePath("run")));
  QFile::setPermissions(folder_.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const int held = ::open(QFile::encodeName(path + ".lock").constData(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  SingleInstance late(path);
  EXPECT_FALSE(late.listen());
  ::close(held);
  EXPECT_TRUE(late.listen());
}

// A runtime folder that others can write in (XDG_RUNTIME_DIR=/tmp) is not where the socket goes,
// and a socket someone else put there gets no requests.
TEST_F(ShellX11Test, SingleInstanceAvoidsARuntimeFolderOthersCanWriteIn) {
  const QString shared = folder_.filePath("shared");
  ASSERT_TRUE(QDir().mkpath(shared));
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
  const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(shared));
  const QString chosen = SingleInstance::defaultSocketPath();
  qputenv("XDG_RUNTIME_DIR", saved);
  EXPECT_FALSE(chosen.startsWith(shared + "/")) << chosen.toStdString();

  // A listener in the shared folder (as another user's would be) is never sent a request.
  QLocalServer planted;
  planted.setSocketOptions(QLocalServer::WorldAccessOption);
  ASSERT_TRUE(planted.listen(shared + "/planted.sock"));
  SingleInstance client(shared + "/planted.sock");
  EXPECT_FALSE(client.forward(QStringLiteral("region"), 1000));
  QApplication::processEvents();
  EXPECT_FALSE(planted.hasPendingConnections());
}

}  // namespace
}  // namespace rollagram::app
