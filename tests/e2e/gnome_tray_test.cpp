// The tray application as a user runs it on GNOME's compositor: the real program natively on a
// headless mutter (no X display, no gnome-shell), driven by the pointer and keys of the test's own
// mutter remote-desktop session; imv's picture and zenity's text view are the truth.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <optional>
#include <vector>

#include "editor/pin_geometry.h"
#include "platform/wayland/gnome/mutter_session.h"
#include "support/mutter_session.h"
#include "support/real_corpus.h"
#include "support/row_comparison.h"
#include "support/sway_session.h"

namespace rollagram {
namespace {

using platform::wayland::MutterRemoteSession;
using testing::MutterTest;

QString outputDir() {
  const QString dir = QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR);
  QDir().mkpath(dir);
  return dir;
}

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

// The accent-coloured pixels of `image`: the frame around a region being captured.
int accentPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qRed(p) > 200 && qGreen(p) < 150 && qBlue(p) < 150) ++count;
    }
  }
  return count;
}

class GnomeTray : public MutterTest {
 protected:
  void SetUp() override {
    MutterTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QDir().mkpath(runtimeDir()));
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("config/rollagram"))));
    QFile settings(dir_.filePath(QStringLiteral("config/rollagram/rollagram.conf")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[General]\nhasSeenGuide=true\n");
    settings.close();
    // GTK windows without a blinking caret.
    QDir().mkpath(dir_.filePath(QStringLiteral("gtk/gtk-3.0")));
    QFile css(dir_.filePath(QStringLiteral("gtk/gtk-3.0/gtk.css")));
    ASSERT_TRUE(css.open(QIODevice::WriteOnly));
    css.write("* { caret-color: transparent; }\n");
    css.close();
    // The user's hands: made before any window shows, so mutter gives its keys to every window
    // focused from now on.
    platform::PlatformError error;
    input_ = MutterRemoteSession::open(kLayout, MutterRemoteSession::Input::pointerAndKeyboard, true, &error);
    ASSERT_TRUE(input_) << error.message.toStdString();
    // mutter adds the session's keyboard to the seat with its first key, and a window focused
    // before that never gets keys from it: a Shift first, while nothing is shown.
    key(kShift);
    QThread::msleep(200);
  }

  void TearDown() override {
    if (app_.state() != QProcess::NotRunning) {
      app_.terminate();
      if (!app_.waitForFinished(5000)) {
        app_.kill();
        app_.waitForFinished(5000);
      }
    }
    input_.reset();
    MutterTest::TearDown();
  }

  QString runtimeDir() const { return dir_.filePath(QStringLiteral("run")); }

  // The session without an X display and without a Qt platform named: the program picks Wayland.
  QProcessEnvironment environment() const {
    QProcessEnvironment env = mutter().environment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("ROLLAGRAM_LOG"), QStringLiteral("stderr"));
    return env;
  }

  void startApp() {
    QProcessEnvironment env = environment();
    if (qEnvironmentVariableIsSet("EXPLORE_DEBUG")) env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("1"));
    app_.setProcessEnvironment(env);
    app_.setProcessChannelMode(QProcess::MergedChannels);
    app_.start(QStringLiteral(ROLLAGRAM_BINARY), {});
    ASSERT_TRUE(app_.waitForStarted(10000));
    ASSERT_TRUE(waitForOutput("[rollagram] running on wayland", 20000)) << output_.toStdString();
  }

  bool waitForOutput(const QString& text, int timeoutMs = 10000, int times = 1) {
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
      output_ += QString::fromUtf8(app_.readAll());
      if (output_.count(text) >= times) return true;
      if (deadline.hasExpired() || app_.state() == QProcess::NotRunning) return false;
      app_.waitForReadyRead(100);
    }
  }
  void settle(int ms) {
    QThread::msleep(ms);
    output_ += QString::fromUtf8(app_.readAll());
  }

  int runSecond(const QStringList& args) {
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(QStringLiteral(ROLLAGRAM_BINARY), args);
    if (!second.waitForFinished(60000)) return -1;
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
  }

  // The screen as mutter's screen cast shows it (rollagram's command line reads it).
  QImage screen(const QRect& area) {
    const QString out = dir_.filePath(QStringLiteral("screen.png"));
    QFile::remove(out);
    QProcess process;
    QProcessEnvironment env = mutter().environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ROLLAGRAM_BINARY),
                  {QStringLiteral("capture"), QStringLiteral("--region"), regionText(area), QStringLiteral("-o"), out});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    return QImage(out).convertToFormat(QImage::Format_RGB32);
  }
  // Reads until two reads 300 ms apart are equal.
  QImage screenSettled(const QRect& area, int timeoutMs = 15000) {
    QImage last = screen(area);
    for (int waited = 0; waited < timeoutMs; waited += 300) {
      QThread::msleep(300);
      QImage next = screen(area);
      if (!next.isNull() && next == last) return next;
      last = next;
    }
    return {};
  }

  void moveTo(QPoint at) {
    input_->movePointer(at - kLayout.topLeft());
    QThread::msleep(50);
  }
  void drag(QPoint from, QPoint to) {
    moveTo(from);
    input_->leftButton(true);
    QThread::msleep(100);
    for (int step = 1; step <= 10; ++step) moveTo(from + (to - from) * step / 10);
    QThread::msleep(100);
    input_->leftButton(false);
    QThread::msleep(100);
  }
  void click(QPoint at) {
    moveTo(at);
    input_->leftButton(true);
    QThread::msleep(60);
    input_->leftButton(false);
  }
  void key(std::uint32_t keysym) {
    input_->keysym(keysym, true);
    QThread::msleep(40);
    input_->keysym(keysym, false);
    QThread::msleep(40);
  }

  // The PNG the program put on the Wayland clipboard.
  QImage clipboardImage() const {
    QProcess paste;
    paste.setProcessEnvironment(mutter().environment());
    paste.start(QStringLiteral("wl-paste"),
                {QStringLiteral("--no-newline"), QStringLiteral("--type"), QStringLiteral("image/png")});
    if (!paste.waitForFinished(15000) || paste.exitCode() != 0) return {};
    return QImage::fromData(paste.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
  }

  static constexpr std::uint32_t kShift = 0xffe1, kReturn = 0xff0d, kControl = 0xffe3;
  // Both monitors: the tall primary one at the origin, where windows open, and a 1280 × 800 one to
  // its right.
  const QRect kLayout{0, 0, 2560, 2400};
  const QRect kPrimary{0, 0, 1280, 2400};
  QTemporaryDir dir_;
  QProcess app_;
  QString output_;
  std::unique_ptr<MutterRemoteSession> input_;
};

// A region selected with the pointer over a picture imv shows 1:1, confirmed with Return and
// copied on the quick-access panel: the clipboard holds the picture's pixels. The overlay covers the whole monitor
// (dimmed), though mutter places every window itself.
TEST_F(GnomeTray, RegionSelectedWithThePointerAndCopiedIsImvsPicture) {
  if (QStandardPaths::findExecutable(QStringLiteral("imv-wayland")).isEmpty()) GTEST_SKIP() << "imv is not installed";
  ASSERT_NO_FATAL_FAILURE(startApp());
  QImage picture(900, 500, QImage::Format_RGB32);
  QRandomGenerator random(11);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x)
      picture.setPixel(x, y, qRgb((x + y) & 0xff, (x * 5 / (y + 1)) & 0xff, random.generate() & 0xff));
  }
  const QString path = dir_.filePath(QStringLiteral("picture.png"));
  ASSERT_TRUE(picture.save(path));
  mutter().launch(QStringLiteral("imv-wayland"),
                  {QStringLiteral("-s"), QStringLiteral("none"), QStringLiteral("-b"), QStringLiteral("000000"), path});
  std::optional<QPoint> at;
  QImage before;
  testing::waitForCondition(
      [&] {
        before = screen(kPrimary);
        const std::optional<QPoint> last = at;
        at = before.isNull() ? std::nullopt : findPicture(before, picture);
        return at && at == last;
      },
      30000, 300);
  ASSERT_TRUE(at) << "imv never showed the picture";

  const QImage desktop = screen(kLayout);
  ASSERT_EQ(runSecond({QStringLiteral("region")}), 0);
  ASSERT_TRUE(waitForOutput("[rollagram] toggleSingleCapture: state=idle")) << output_.toStdString();
  // The dimming lies over all of the monitor, the picture too: every pixel that was not black is
  // darker now, but for the prompt in the middle.
  QImage dimmed;
  int lit = 0, darker = 0;
  testing::waitForCondition(
      [&] {
        dimmed = screen(kPrimary);
        lit = darker = 0;
        for (int y = 0; !dimmed.isNull() && y < dimmed.height(); y += 8) {
          for (int x = 0; x < dimmed.width(); x += 8) {
            const QRgb was = before.pixel(x, y), now = dimmed.pixel(x, y);
            if (qGray(was) < 24 || std::abs(y - kPrimary.center().y()) < 200) continue;
            ++lit;
            darker += qGray(now) < qGray(was);
          }
        }
        return lit > 0 && darker == lit;
      },
      10000, 200);
  dimmed.save(outputDir() + QStringLiteral("/region-overlay.png"));
  EXPECT_EQ(darker, lit) << "the overlay does not cover the monitor; the screen is in " ROLLAGRAM_TEST_OUTPUT_DIR;

  const QRect inPicture(31, 19, 613, 387);
  const QRect region = inPicture.translated(*at);
  drag(region.topLeft(), region.topLeft() + QPoint(region.width(), region.height()));
  settle(300);
  key(kReturn);
  ASSERT_TRUE(waitForOutput("[rollagram] selected region: ")) << output_.toStdString();
  // mutter puts the quick-access panel where it likes: it is what changed on the screen.
  std::optional<QRect> panel;
  testing::waitForCondition(
      [&] {
        const QImage now = screen(kLayout);
        QRect changed;
        for (int y = 0; !now.isNull() && y < now.height(); ++y) {
          for (int x = 0; x < now.width(); ++x) {
            if (now.pixel(x, y) != desktop.pixel(x, y)) changed |= QRect(x, y, 1, 1);
          }
        }
        const bool same = panel == changed;
        panel = changed.isEmpty() ? std::nullopt : std::optional(changed);
        return panel && same;
      },
      20000, 300);
  ASSERT_TRUE(panel) << output_.toStdString();
  const auto layout = editor::quickAccessLayout(region.size());
  click(QPoint(panel->x() + int(layout.firstButtonX) + 18, panel->bottom() + 1 - 4 - 18));
  ASSERT_TRUE(waitForOutput("[rollagram] clipboard: ")) << output_.toStdString();
  const QImage copied = clipboardImage();
  if (copied != picture.copy(inPicture)) copied.save(outputDir() + QStringLiteral("/region-copied.png"));
  EXPECT_TRUE(copied == picture.copy(inPicture))
      << "the copied image is not imv's picture; it is in " ROLLAGRAM_TEST_OUTPUT_DIR;
}

}  // namespace
}  // namespace rollagram
