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
#include "support/real_corpus.h"
#include "support/row_comparison.h"
#include "support/sway_session.h"

// The built rollagram through the desktop portal's screen cast, as on desktops that offer
// neither wlroots' protocols nor mutter's own services to us: headless mutter with
// xdg-desktop-portal and its GNOME backend, the program told to use the portal. The test plays
// the user, who answers the portal's dialog with the pointer or the keyboard; a region capture is
// compared with a picture of our own that imv shows 1:1, an auto-scrolled capture of zenity's
// text view with the same document in a view tall enough for all of it. One tall monitor, where
// the dialogs open in the middle.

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

  // Where the dialog's body is, in the middle of the monitor, away from its buttons and rows.
  static std::vector<QPoint> dialogPoints() {
    return {QPoint(kMonitor.width() / 2, kMonitor.height() / 2 + 120),
            QPoint(kMonitor.width() / 2 - 100, kMonitor.height() / 2 + 130)};
  }

  // Whether `screen` shows the portal's dialog over `before`: a light grey box in the middle of
  // the monitor where something else was.
  static bool showsDialog(const QImage& screen, const QImage& before) {
    for (const QPoint& at : dialogPoints()) {
      const QColor body = screen.pixelColor(at);
      if (body.red() < 230 || body.red() != body.green() || body.green() != body.blue()) return false;
      if (!before.isNull() && screen.pixel(at) == before.pixel(at)) return false;
    }
    return true;
  }

  // Waits until the portal's dialog shows over what the monitor showed `before`.
  bool dialogShown(const QImage& before) {
    QImage screen;
    const bool shown = testing::waitForCondition(
        [&] {
          screen = look();
          return !screen.isNull() && showsDialog(screen, before);
        },
        30000, 200);
    if (!shown) saveForLooking(screen, "portal-no-dialog.png");
    return shown;
  }

  // Waits until the middle of the monitor shows again what it showed `before`.
  bool dialogGone(const QImage& before) {
    return testing::waitForCondition(
        [&] {
          const QImage screen = look();
          if (screen.isNull()) return false;
          for (const QPoint& at : dialogPoints()) {
            if (screen.pixel(at) != before.pixel(at)) return false;
          }
          return true;
        },
        15000, 200);
  }

  QString writeDocument(int lines) {
    const QString path = dir_.filePath(QStringLiteral("document.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    const char* words[] = {"scroll", "capture", "frame", "pixel", "row", "stitch", "window", "output", "damage"};
    for (int i = 1; i <= lines; ++i) {
      QString line = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
      for (int w = 0; w < 2 + (i * 7) % 11; ++w) line += QLatin1Char(' ') + QLatin1String(words[(i * 5 + w * 3) % 9]);
      file.write(line.toUtf8() + '\n');
    }
    file.close();
    chown(QFile::encodeName(path).constData(), 65534, 65534);
    return path;
  }

  // A part of the monitor as mutter shows it, once two looks 300 ms apart agree.
  QImage lookSettled(const QRect& region, int timeoutMs = 15000) {
    QImage last = look().copy(region);
    for (int waited = 0; waited < timeoutMs; waited += 300) {
      QThread::msleep(300);
      QImage next = look().copy(region);
      if (!next.isNull() && next == last) return next;
      last = next;
    }
    return {};
  }

  // zenity's text view on `file`, of the given size; its text area.
  std::optional<QRect> textViewer(const QString& file, QSize size) {
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("GTK_OVERLAY_SCROLLING"), QStringLiteral("0"));
    // The caret goes wherever the text view puts it and blinks: drawn transparent.
    extra.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path());
    QDir().mkpath(dir_.filePath(QStringLiteral("gtk-3.0")));
    QFile css(dir_.filePath(QStringLiteral("gtk-3.0/gtk.css")));
    if (css.open(QIODevice::WriteOnly)) css.write("* { caret-color: transparent; }\n");
    css.close();
    session_->launch(
        QStringLiteral("zenity"),
        {QStringLiteral("--text-info"), QStringLiteral("--title=doc"), QStringLiteral("--width=%1").arg(size.width()),
         QStringLiteral("--height=%1").arg(size.height()), QStringLiteral("--filename=") + file},
        extra);
    std::optional<support::FilledArea> text;
    testing::waitForCondition(
        [&] {
          const QImage shot = lookSettled(QRect(QPoint(), kMonitor), 5000);
          text = shot.isNull() ? std::nullopt
                               : support::largeAreaInMiddleColumn(shot, 0xffffffffu, QSize(300, size.height() / 2));
          return text.has_value();
        },
        30000, 200);
    return text ? std::optional(text->box) : std::nullopt;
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
  // The remote-desktop dialog's switch that lets the application send input.
  static QPoint remoteInteraction() { return QPoint(kMonitor.width() / 2 + 190, kMonitor.height() / 2 + 72); }
  static QPoint cancelButton() { return QPoint(kMonitor.width() / 2 - 210, kMonitor.height() / 2 - 128); }
  static QPoint shareButton() { return QPoint(kMonitor.width() / 2 + 212, kMonitor.height() / 2 - 128); }

  static constexpr QSize kMonitor{1280, 2400};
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
  const QImage before = look();
  const ProgramRun first = runThroughPortal(arguments, out, [&] {
    dialog = dialogShown(before);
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
    const QImage before = look();
    const ProgramRun run = runThroughPortal({QStringLiteral("capture"), QStringLiteral("--region"),
                                             QStringLiteral("10,10,200,100"), QStringLiteral("-o"), out},
                                            out, [&] {
                                              dialog = dialogShown(before);
                                              if (dialog) c.cancel(user);
                                            });
    ASSERT_TRUE(dialog) << "the portal's dialog did not show";
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.trimmed().count(QLatin1Char('\n')), 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("not allowed in the desktop's dialog"))) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
  }
}

// The user lets the program scroll (the desktop asks each time: its remote-desktop portal cannot
// remember), then shares the monitor; zenity's small view is captured by auto-scroll from its top
// to its end, row-exact against the tall view of the same document.
TEST_F(PortalCaptureTest, AutoScrollOfAGtkTextViewIsRowExact) {
  const QString doc = writeDocument(90);
  const std::optional<QRect> tallText = textViewer(doc, QSize(900, 2300));
  ASSERT_TRUE(tallText) << "the tall view did not show";
  const QImage tallShot = lookSettled(*tallText);
  session_->stopClients();
  const std::optional<QRect> smallText = textViewer(doc, QSize(900, 520));
  ASSERT_TRUE(smallText) << "the small view did not show";
  ASSERT_LE(smallText->width(), tallText->width());
  const QRect region = *smallText;
  const QImage truth = tallShot.copy(0, 0, region.width(), tallShot.height());
  ASSERT_LT(region.height() * 2, truth.height()) << "the document must be taller than the view";
  ASSERT_EQ(support::findInTruth(lookSettled(region), truth, 0, 0, truth.width(), 2), std::vector<int>{0})
      << "the small view does not show the document's top as the tall one does";

  const QString out = dir_.filePath(QStringLiteral("auto.png"));
  DesktopUser user(*session_, kMonitor);
  ASSERT_TRUE(user.ready()) << "mutter gave the test no pointer";
  int answered = 0;
  const QImage before = look();
  const ProgramRun run =
      runThroughPortal({QStringLiteral("capture"), QStringLiteral("--region"), regionText(region),
                        QStringLiteral("--scrolling"), QStringLiteral("--auto-scroll"), QStringLiteral("-o"), out},
                       out, [&] {
                         // Input first (the monitor is chosen already), then the screen.
                         if (!dialogShown(before)) return;
                         user.click(remoteInteraction());
                         user.click(shareButton());
                         ++answered;
                         if (!dialogGone(before) || !dialogShown(before)) return;
                         user.click(monitorRow());
                         user.click(shareButton());
                         ++answered;
                       });
  ASSERT_EQ(answered, 2) << "the portal's dialogs did not show";
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_FALSE(run.err.contains(QLatin1String("warning:"))) << run.err.toStdString();
  // Why the desktop asked, said once.
  EXPECT_EQ(run.err.count(QLatin1String("asks each time")), 1) << run.err.toStdString();

  // Where the view ended is where the capture must end.
  const std::vector<int> end = support::findInTruth(lookSettled(region), truth, 0, 0, truth.width(), 2);
  ASSERT_EQ(end.size(), 1u) << "the end of the document is not (once) in the truth";
  ASSERT_GT(end.front(), 0) << "auto-scroll did not move the view";
  const QImage expected = truth.copy(0, 0, truth.width(), end.front() + region.height());
  const support::RowComparison comparison = support::compareRows(run.image, expected);
  if (!comparison.exact()) {
    saveForLooking(run.image, "portal-auto-result.png");
    saveForLooking(expected, "portal-auto-expected.png");
  }
  EXPECT_TRUE(comparison.exact()) << comparison.describe() << "\n" << run.err.toStdString();
  std::printf("| zenity text view through the desktop portal (mutter) | auto | %d rows | true rows %d | exact %s |\n",
              run.image.height(), expected.height(), comparison.exact() ? "yes" : "NO");
}

}  // namespace
}  // namespace rollagram
