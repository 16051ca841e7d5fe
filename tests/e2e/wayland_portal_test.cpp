#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "support/sway_session.h"

// The built rollagram on a Wayland desktop whose only way to the screen is the desktop portal:
// headless sway with xdg-desktop-portal and its wlroots backend, the program told to use the
// portal service set. Region captures against grim's reading of the screen; what the portal
// cannot do is refused in one line.

namespace rollagram {
namespace {

using testing::SwaySession;

struct ProgramRun {
  int status = -1;
  QString err;
  QImage image;
};

class WaylandPortalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const auto& missing : {SwaySession::unavailable(), SwaySession::portalUnavailable()}) {
      if (missing) {
        skipReason_ = *missing;
        return;
      }
    }
    session_ = std::make_unique<SwaySession>();
    std::string error;
    if (!session_->start({.output = {1024, 640}, .tallOutput = {}, .desktopPortal = true}, &error)) {
      session_.reset();
      startError_ = error;
    }
  }
  static void TearDownTestSuite() { session_.reset(); }

  void SetUp() override {
    if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
    ASSERT_TRUE(session_) << startError_;
    ASSERT_TRUE(dir_.isValid());
    // The program runs as the session's user (its bus takes no one else) and writes here.
    ASSERT_EQ(chown(QFile::encodeName(dir_.path()).constData(), 65534, 65534), 0);
  }
  void TearDown() override {
    if (session_) session_->stopClients();
  }

  ProgramRun run(const QStringList& arguments, const QString& output = {}) {
    QProcessEnvironment env = session_->environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // xdg-desktop-portal-wlr's screen cast wants DMA buffers, which the software renderer has none of.
    env.insert(QStringLiteral("ROLLAGRAM_WAYLAND_SERVICES"), QStringLiteral("portal-screenshot"));
    env.insert(QStringLiteral("HOME"), dir_.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path());
    QStringList command = SwaySession::asSessionUser();
    command << QStringLiteral(ROLLAGRAM_BINARY) << arguments;
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(command.takeFirst(), command);
    if (!process.waitForFinished(120000)) {
      process.kill();
      process.waitForFinished(5000);
    }
    ProgramRun result;
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.err = QString::fromUtf8(process.readAllStandardError());
    if (result.status == 0 && !output.isEmpty()) result.image = QImage(output).convertToFormat(QImage::Format_RGB32);
    return result;
  }

  // zenity's text view of a few numbered lines: something on the screen that is not one colour.
  void showText() {
    const QString path = dir_.filePath(QStringLiteral("text.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 1; i <= 40; ++i) file.write(QStringLiteral("%1 portal screenshot line\n").arg(i).toUtf8());
    file.close();
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
    extra.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    extra.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    QProcess* viewer = session_->launch(QStringLiteral("zenity"),
                                        {QStringLiteral("--text-info"), QStringLiteral("--filename=") + path}, extra);
    ASSERT_TRUE(session_->waitForWindow(viewer->processId()));
  }

  static QString regionText(const QRect& r) {
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
  }

  static std::unique_ptr<SwaySession> session_;
  static std::string skipReason_;
  static std::string startError_;
  QTemporaryDir dir_;
};

std::unique_ptr<SwaySession> WaylandPortalTest::session_;
std::string WaylandPortalTest::skipReason_;
std::string WaylandPortalTest::startError_;

TEST_F(WaylandPortalTest, RegionCapturesEqualTheScreen) {
  showText();
  const QRect screen(0, 0, 1024, 640);
  const QImage whole = session_->grimSettled(screen);
  ASSERT_FALSE(whole.isNull());
  struct Case {
    const char* name;
    QRect region;
  };
  for (const Case& c : {Case{"inside", QRect(37, 21, 501, 333)}, Case{"one pixel", QRect(300, 200, 1, 1)},
                        Case{"reaching off the right and bottom", QRect(900, 500, 300, 200)}}) {
    SCOPED_TRACE(c.name);
    const QString out = dir_.filePath(QStringLiteral("region.png"));
    QFile::remove(out);
    const ProgramRun result = run(
        {QStringLiteral("capture"), QStringLiteral("--region"), regionText(c.region), QStringLiteral("-o"), out}, out);
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    // A region reaching off the screens is cut to them, as everywhere.
    const QImage truth = whole.copy(c.region.intersected(screen));
    EXPECT_TRUE(result.image == truth) << result.image.width() << " x " << result.image.height();
  }
  // The picture the portal wrote for each grab is not left behind (its wlroots backend writes it
  // to /tmp/out.png).
  EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/out.png")));
}

TEST_F(WaylandPortalTest, WhatThePortalCannotDoIsRefusedInOneLine) {
  struct Case {
    const char* name;
    QStringList arguments;
    const char* says;
  };
  const QString out = dir_.filePath(QStringLiteral("refused.png"));
  for (const Case& c : {Case{"window", {QStringLiteral("--window"), QStringLiteral("1")}, "no window list"},
                        Case{"scrolling",
                             {QStringLiteral("--region"), QStringLiteral("0,0,300,300"), QStringLiteral("--scrolling"),
                              QStringLiteral("--auto-scroll")},
                             "Scrolling capture and GIF recording are not available"}}) {
    SCOPED_TRACE(c.name);
    const ProgramRun result = run(QStringList{QStringLiteral("capture")} << c.arguments << QStringLiteral("-o") << out);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.contains(QLatin1String(c.says))) << result.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
  }
}

}  // namespace
}  // namespace rollagram
