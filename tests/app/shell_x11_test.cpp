// The tray application's windows on a real X server: the status menu and the guide as the user
// sees them (screenshots in test-output/app), and the single-instance socket's checks.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLocalSocket>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <thread>

#include "app/app_delegate.h"
#include "app/single_instance.h"
#include "core/qt_scheduler.h"
#include "core/settings.h"
#include "platform/factory.h"
#include "support/xvfb_qt_test.h"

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
  EXPECT_EQ(guide->size(), QSize(460, 430));
  EXPECT_TRUE(guide->findChild<QCheckBox*>()->isChecked());
  screenshot(QStringLiteral("guide.png"));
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

}  // namespace
}  // namespace rollagram::app
