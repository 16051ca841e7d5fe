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
    // The first key of a new input session never reaches a window (measured with zenity's entry):
    // a Shift first, while nothing is shown.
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

  // zenity's text view of `file`, of the given size; its text area on the primary monitor, once
  // still.
  std::optional<QRect> textViewer(const QString& file, QSize size) {
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("GTK_OVERLAY_SCROLLING"), QStringLiteral("0"));
    extra.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    extra.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("gtk")));
    mutter().launch(
        QStringLiteral("zenity"),
        {QStringLiteral("--text-info"), QStringLiteral("--title=doc"), QStringLiteral("--width=%1").arg(size.width()),
         QStringLiteral("--height=%1").arg(size.height()), QStringLiteral("--filename=") + file},
        extra);
    std::optional<support::FilledArea> text;
    testing::waitForCondition(
        [&] {
          const QImage shot = screenSettled(kPrimary, 5000);
          text = shot.isNull() ? std::nullopt
                               : support::largeAreaInMiddleColumn(shot, 0xffffffffu, QSize(300, size.height() / 2));
          return text.has_value();
        },
        30000, 200);
    return text ? std::optional(text->box) : std::nullopt;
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
    return path;
  }

  // Waits until the selection overlay dims `area`, which showed `before`.
  bool waitForDimming(const QRect& area, const QImage& before) {
    const auto meanGray = [](const QImage& image) {
      qint64 sum = 0;
      for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) sum += qGray(image.pixel(x, y));
      }
      return double(sum) / ((image.height() + 3) / 4) / ((image.width() + 3) / 4);
    };
    const double was = meanGray(before);
    return testing::waitForCondition(
        [&] {
          const QImage now = screen(area);
          return !now.isNull() && meanGray(now) < was * 0.8;
        },
        15000, 100);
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

// The scrolling flow with auto-scroll over zenity's text view, started as a user starts it on
// GNOME (`rollagram scrolling`): while it runs the region shows only the view, drawn as with the
// focus (nothing of ours in it, the focus back with the application), the wheel reaches the view,
// and the result is row-exact against the same document in a view tall enough for all of it.
TEST_F(GnomeTray, AutoScrollingCaptureKeepsOursOutOfTheRegionAndIsRowExact) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  const QString doc = writeDocument(90);
  const std::optional<QRect> tallText = textViewer(doc, QSize(900, 2300));
  ASSERT_TRUE(tallText) << "the tall view did not show";
  const QImage tallShot = screenSettled(*tallText);
  mutter().stopClients();
  const std::optional<QRect> smallText = textViewer(doc, QSize(900, 520));
  ASSERT_TRUE(smallText) << "the small view did not show";
  ASSERT_LE(smallText->width(), tallText->width());
  const QRect region = *smallText;
  const QImage truth = tallShot.copy(0, 0, region.width(), tallShot.height());
  ASSERT_LT(region.height() * 2, truth.height()) << "the document must be taller than the view";
  const QImage before = screenSettled(region);
  ASSERT_EQ(support::findInTruth(before, truth, 0, 0, truth.width(), 2), std::vector<int>{0});

  ASSERT_EQ(runSecond({QStringLiteral("scrolling")}), 0);
  ASSERT_TRUE(waitForOutput("[rollagram] toggleCapture: state=idle")) << output_.toStdString();
  ASSERT_TRUE(waitForDimming(region, before)) << "no selection overlay\n" << output_.toStdString();
  drag(region.topLeft(), region.topLeft() + QPoint(region.width(), region.height()));
  settle(300);
  key('a');
  ASSERT_TRUE(waitForOutput("[rollagram] autoScroll = ON")) << output_.toStdString();
  key(kReturn);
  ASSERT_TRUE(waitForOutput("Stream started")) << output_.toStdString();

  // While the view moves, every look at the region finds rows of the focused view, and nothing of
  // ours. Once it stands still at its end the result window is due, and takes the focus.
  int looks = 0;
  QString foreign;
  QImage odd, last;
  for (int tries = 0; tries < 120 && looks < 60; ++tries) {
    const QImage during = screen(region);
    if (during.isNull()) continue;
    if (during == last) break;
    last = during;
    ++looks;
    if (support::findInTruth(during, truth, 0, 0, truth.width(), 2).size() != 1) {
      foreign += QStringLiteral(" %1").arg(looks);
      odd = during;
    }
  }
  if (!odd.isNull()) {
    odd.save(outputDir() + QStringLiteral("/scrolling-odd-look.png"));
    truth.save(outputDir() + QStringLiteral("/scrolling-truth.png"));
  }
  EXPECT_GT(looks, 0);
  EXPECT_TRUE(foreign.isEmpty()) << "looks at the region that were not the focused view:" << foreign.toStdString()
                                 << " of " << looks << "; the last is in " ROLLAGRAM_TEST_OUTPUT_DIR;

  ASSERT_TRUE(waitForOutput("[rollagram] onStitchComplete fired (auto-stop)", 240000)) << output_.toStdString();
  // The result window comes up with the focus (mutter gives a new window the focus): Ctrl+C.
  settle(1500);
  input_->keysym(kControl, true);
  key('c');
  input_->keysym(kControl, false);
  ASSERT_TRUE(waitForOutput("[rollagram] clipboard: ")) << output_.toStdString();
  const QImage result = clipboardImage();
  ASSERT_FALSE(result.isNull());
  // Where the view ended is where the result must end: read once ours are gone and the view has
  // the focus again.
  app_.terminate();
  app_.waitForFinished(10000);
  const QImage endView = screenSettled(region);
  EXPECT_FALSE(endView == before) << "the wheel did not reach the view";
  const std::vector<int> end = support::findInTruth(endView, truth, 0, 0, truth.width(), 2);
  if (end.size() != 1) {
    endView.save(outputDir() + QStringLiteral("/scrolling-end-view.png"));
    truth.save(outputDir() + QStringLiteral("/scrolling-truth.png"));
  }
  ASSERT_EQ(end.size(), 1u) << "the view's end is not (once) in the truth; both in " ROLLAGRAM_TEST_OUTPUT_DIR;
  const QImage expected = truth.copy(0, 0, truth.width(), end.front() + region.height());
  const support::RowComparison comparison = support::compareRows(result, expected);
  if (!comparison.exact()) {
    result.save(outputDir() + QStringLiteral("/scrolling-result.png"));
    expected.save(outputDir() + QStringLiteral("/scrolling-expected.png"));
  }
  EXPECT_TRUE(comparison.exact()) << comparison.describe() << "\n" << output_.toStdString();
  std::printf(
      "| zenity text view on mutter, tray flow | auto | %d looks while it moved | %d rows | true rows %d | exact %s "
      "|\n",
      looks, result.height(), expected.height(), comparison.exact() ? "yes" : "NO");
}

}  // namespace
}  // namespace rollagram
