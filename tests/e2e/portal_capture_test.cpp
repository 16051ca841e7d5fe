#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>

#include "support/mutter_session.h"
#include "support/sway_session.h"

// The built rollagram through the desktop portal's screen cast, as on desktops that offer
// neither wlroots' protocols nor mutter's own services to us: headless mutter with
// xdg-desktop-portal and its GNOME backend, the program told to use the portal. The test plays
// the user, who answers the portal's dialog with the pointer or the keyboard; a region capture is
// compared with a picture of our own that imv shows 1:1.

namespace rollagram {
namespace {

using testing::MutterSession;

struct ProgramRun {
  int status = -1;
  QString err;
  QImage image;
};

QString regionText(const QRect& r) {
  return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Where `picture` appears whole and exact in `screen`.
std::optional<QPoint> findPicture(const QImage& screen, const QImage& picture) {
  const QRgb corner = picture.pixel(0, 0);
  for (int y = 0; y + picture.height() <= screen.height(); ++y) {
    for (int x = 0; x + picture.width() <= screen.width(); ++x) {
      if (screen.pixel(x, y) == corner && screen.copy(QRect(QPoint(x, y), picture.size())) == picture)
        return QPoint(x, y);
    }
  }
  return std::nullopt;
}

// The person at the desktop: a pointer and a keyboard of mutter's (a remote-desktop session of
// its own, opened before any dialog shows, as mutter gives keys only to windows focused after the
// keyboard came).
class DesktopUser {
 public:
  explicit DesktopUser(const MutterSession& session, QSize monitor)
      : bus_(QDBusConnection::connectToBus(session.busAddress(), QStringLiteral("desktop-user"))) {
    const QString rdService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
    QDBusMessage reply = call(rdService, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), rdService,
                              QStringLiteral("CreateSession"), {});
    remote_ = reply.arguments().value(0).value<QDBusObjectPath>().path();
    reply = call(rdService, remote_, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                 {rdService + QStringLiteral(".Session"), QStringLiteral("SessionId")});
    const QString id = reply.arguments().value(0).value<QDBusVariant>().variant().toString();
    const QString castService = QStringLiteral("org.gnome.Mutter.ScreenCast");
    reply = call(castService, QStringLiteral("/org/gnome/Mutter/ScreenCast"), castService,
                 QStringLiteral("CreateSession"), {QVariantMap{{QStringLiteral("remote-desktop-session-id"), id}}});
    const QString cast = reply.arguments().value(0).value<QDBusObjectPath>().path();
    // Pointer positions are given in a stream's coordinates: one of the whole monitor.
    reply = call(castService, cast, castService + QStringLiteral(".Session"), QStringLiteral("RecordArea"),
                 {0, 0, monitor.width(), monitor.height(), QVariantMap()});
    stream_ = reply.arguments().value(0).value<QDBusObjectPath>().path();
    reply = call(rdService, remote_, rdService + QStringLiteral(".Session"), QStringLiteral("Start"), {});
    ready_ = reply.type() == QDBusMessage::ReplyMessage;
  }
  ~DesktopUser() {
    call(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), remote_,
         QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), QStringLiteral("Stop"), {});
  }

  bool ready() const { return ready_; }

  void click(QPoint at) {
    notify(QStringLiteral("NotifyPointerMotionAbsolute"), {stream_, double(at.x()) + 0.5, double(at.y()) + 0.5});
    QThread::msleep(200);
    constexpr int kLeftButton = 0x110;
    notify(QStringLiteral("NotifyPointerButton"), {kLeftButton, true});
    QThread::msleep(50);
    notify(QStringLiteral("NotifyPointerButton"), {kLeftButton, false});
    QThread::msleep(300);
  }

  void press(uint keysym) {
    notify(QStringLiteral("NotifyKeyboardKeysym"), {keysym, true});
    QThread::msleep(50);
    notify(QStringLiteral("NotifyKeyboardKeysym"), {keysym, false});
    QThread::msleep(300);
  }

 private:
  QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
                    const QList<QVariant>& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus_.call(message, QDBus::Block, 10000);
  }
  void notify(const QString& method, const QList<QVariant>& arguments) {
    call(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), remote_,
         QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), method, arguments);
  }

  QDBusConnection bus_;
  QString remote_;
  QString stream_;
  bool ready_ = false;
};

class PortalCaptureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const auto& missing : {MutterSession::unavailable(), MutterSession::portalUnavailable()}) {
      if (missing) {
        skipReason_ = *missing;
        return;
      }
    }
    session_ = std::make_unique<MutterSession>();
    std::string error;
    if (!session_->start({.monitors = {kMonitor}, .desktopPortal = true}, &error)) {
      session_.reset();
      startError_ = error;
    }
  }
  static void TearDownTestSuite() { session_.reset(); }

  void SetUp() override {
    if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
    ASSERT_TRUE(session_) << startError_;
    ASSERT_TRUE(dir_.isValid());
    // The program runs as the session's user (the portal's dialogs and tokens are per user) and
    // keeps its settings, the restore token among them, here.
    ASSERT_EQ(chown(QFile::encodeName(dir_.path()).constData(), 65534, 65534), 0);
  }
  void TearDown() override {
    if (session_) session_->stopClients();
  }

  QProcessEnvironment env(const QString& services) const {
    QProcessEnvironment env = session_->environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ROLLAGRAM_WAYLAND_SERVICES"), services);
    env.insert(QStringLiteral("HOME"), dir_.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path());
    return env;
  }

  // Starts rollagram through the portal; `answer` (the user's part) runs while it waits.
  ProgramRun runThroughPortal(const QStringList& arguments, const QString& output,
                              const std::function<void()>& answer = {}) {
    QStringList command = testing::SwaySession::asSessionUser();
    command << QStringLiteral(ROLLAGRAM_BINARY) << arguments;
    QProcess process;
    process.setProcessEnvironment(env(QStringLiteral("portal")));
    process.start(command.takeFirst(), command);
    if (answer) answer();
    // A dialog nobody answers would keep it waiting: much longer than any answer takes.
    if (!process.waitForFinished(60000)) {
      process.kill();
      process.waitForFinished(5000);
    }
    ProgramRun result;
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.err = QString::fromUtf8(process.readAllStandardError());
    if (result.status == 0 && !output.isEmpty()) result.image = QImage(output).convertToFormat(QImage::Format_RGB32);
    return result;
  }

  // The monitor as mutter's own screen cast shows it (the user's eyes, not the truth).
  QImage look() {
    const QString out = dir_.filePath(QStringLiteral("look.png"));
    QFile::remove(out);
    QStringList command = testing::SwaySession::asSessionUser();
    command << QStringLiteral(ROLLAGRAM_BINARY) << QStringLiteral("capture") << QStringLiteral("--region")
            << regionText(QRect(QPoint(), kMonitor)) << QStringLiteral("-o") << out;
    QProcess process;
    process.setProcessEnvironment(env(QStringLiteral("gnome")));
    process.start(command.takeFirst(), command);
    process.waitForFinished(30000);
    return QImage(out).convertToFormat(QImage::Format_RGB32);
  }

  // Waits until the portal's dialog shows: a light grey box in the middle of the monitor, above
  // whatever was there.
  bool dialogShown() {
    QImage screen;
    const bool shown = testing::waitForCondition(
        [&] {
          screen = look();
          if (screen.isNull()) return false;
          for (const QPoint& at : {QPoint(kMonitor.width() / 2, kMonitor.height() / 2 + 120),
                                   QPoint(kMonitor.width() / 2 - 100, kMonitor.height() / 2 + 130)}) {
            const QColor body = screen.pixelColor(at);
            if (body.red() < 230 || body.red() != body.green() || body.green() != body.blue()) return false;
          }
          return true;
        },
        30000, 200);
    if (!shown) saveForLooking(screen, "portal-no-dialog.png");
    return shown;
  }

  void saveForLooking(const QImage& image, const char* name) {
    QDir().mkpath(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR));
    image.save(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR "/") + QLatin1String(name));
  }

  // imv showing `picture` 1:1; where on the monitor.
  std::optional<QPoint> showPicture(const QImage& picture) {
    const QString path = dir_.filePath(QStringLiteral("picture.png"));
    if (!picture.save(path)) return std::nullopt;
    session_->launch(QStringLiteral("imv-wayland"), {QStringLiteral("-f"), QStringLiteral("-s"), QStringLiteral("none"),
                                                     QStringLiteral("-b"), QStringLiteral("000000"), path});
    std::optional<QPoint> at;
    testing::waitForCondition(
        [&] {
          const QImage screen = look();
          const std::optional<QPoint> before = at;
          at = screen.isNull() ? std::nullopt : findPicture(screen, picture);
          return at && at == before;
        },
        30000, 300);
    return at;
  }

  // x-d-p-gnome 43's screen-share dialog, centred on the monitor: the monitor's row in the list,
  // and the Share button in the header bar.
  static QPoint monitorRow() { return QPoint(kMonitor.width() / 2, kMonitor.height() / 2 + 26); }
  static QPoint cancelButton() { return QPoint(kMonitor.width() / 2 - 210, kMonitor.height() / 2 - 128); }
  static QPoint shareButton() { return QPoint(kMonitor.width() / 2 + 212, kMonitor.height() / 2 - 128); }

  static constexpr QSize kMonitor{1280, 800};
  static std::unique_ptr<MutterSession> session_;
  static std::string skipReason_;
  static std::string startError_;
  QTemporaryDir dir_;
};

std::unique_ptr<MutterSession> PortalCaptureTest::session_;
std::string PortalCaptureTest::skipReason_;
std::string PortalCaptureTest::startError_;

// The first capture asks (the user picks the monitor and shares it); the second one is answered
// by the restore token the first one kept, without a dialog (one would never be answered here).
TEST_F(PortalCaptureTest, RegionCaptureEqualsAPictureShownByAnImageViewerAndTheAnswerIsRemembered) {
  if (QStandardPaths::findExecutable(QStringLiteral("imv-wayland")).isEmpty()) GTEST_SKIP() << "imv is not installed";
  QImage picture(900, 500, QImage::Format_RGB32);
  QRandomGenerator random(11);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x)
      picture.setPixel(x, y, qRgb((x * 3 + y) & 0xff, (x * 5 / (y + 1)) & 0xff, random.generate() & 0xff));
  }
  const std::optional<QPoint> at = showPicture(picture);
  ASSERT_TRUE(at) << "imv never showed the picture exactly";

  const QRect inPicture(23, 31, 613, 397);
  const QString out = dir_.filePath(QStringLiteral("first.png"));
  const QStringList arguments{QStringLiteral("capture"), QStringLiteral("--region"),
                              regionText(inPicture.translated(*at)), QStringLiteral("-o"), out};
  DesktopUser user(*session_, kMonitor);
  ASSERT_TRUE(user.ready()) << "mutter gave the test no pointer";
  bool dialog = false;
  const ProgramRun first = runThroughPortal(arguments, out, [&] {
    dialog = dialogShown();
    if (!dialog) return;
    user.click(monitorRow());
    user.click(shareButton());
  });
  ASSERT_TRUE(dialog) << "the portal's dialog did not show";
  if (first.status != 0) saveForLooking(look(), "portal-unanswered.png");
  ASSERT_EQ(first.status, 0) << first.err.toStdString();
  EXPECT_TRUE(first.image == picture.copy(inPicture)) << "the first capture differs from the picture";
  QFile settings(dir_.filePath(QStringLiteral("rollagram/rollagram.conf")));
  ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
  EXPECT_TRUE(settings.readAll().contains("castRestoreToken=")) << "no restore token was kept";
  settings.close();

  const QRect other(0, 0, 1, 1);
  const QString secondOut = dir_.filePath(QStringLiteral("second.png"));
  const ProgramRun second = runThroughPortal({QStringLiteral("capture"), QStringLiteral("--region"),
                                              regionText(other.translated(*at)), QStringLiteral("-o"), secondOut},
                                             secondOut);
  ASSERT_EQ(second.status, 0) << "the second capture was not answered by the token: " << second.err.toStdString();
  EXPECT_TRUE(second.image == picture.copy(other));
  // The token is not told to anyone.
  EXPECT_FALSE(first.err.contains(QLatin1String("oken")) || second.err.contains(QLatin1String("oken")));
}

// The user says no, with the pointer or the keyboard (xdg-desktop-portal-gnome 43 binds no
// Escape in this dialog: Tab twice from the monitor's row reaches Cancel).
TEST_F(PortalCaptureTest, ACancelledDialogIsAOneLineError) {
  struct Case {
    const char* name;
    std::function<void(DesktopUser&)> cancel;
  };
  constexpr uint kTab = 0xff09;
  constexpr uint kSpace = 0x20;
  const Case cases[] = {{"Cancel button", [](DesktopUser& user) { user.click(cancelButton()); }},
                        {"keyboard", [](DesktopUser& user) {
                           user.click(monitorRow());
                           for (uint key : {kTab, kTab, kSpace}) user.press(key);
                         }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString out = dir_.filePath(QStringLiteral("refused.png"));
    DesktopUser user(*session_, kMonitor);
    ASSERT_TRUE(user.ready()) << "mutter gave the test no pointer";
    bool dialog = false;
    const ProgramRun run = runThroughPortal({QStringLiteral("capture"), QStringLiteral("--region"),
                                             QStringLiteral("10,10,200,100"), QStringLiteral("-o"), out},
                                            out, [&] {
                                              dialog = dialogShown();
                                              if (dialog) c.cancel(user);
                                            });
    ASSERT_TRUE(dialog) << "the portal's dialog did not show";
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.trimmed().count(QLatin1Char('\n')), 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("not allowed in the desktop's dialog"))) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
  }
}

}  // namespace
}  // namespace rollagram
