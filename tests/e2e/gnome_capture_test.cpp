#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <optional>
#include <vector>

#include "support/mutter_session.h"
#include "support/real_corpus.h"
#include "support/row_comparison.h"
#include "support/sway_session.h"

// The built rollagram under a headless mutter (GNOME's compositor), with no X display: a region
// capture against a picture of our own that imv shows 1:1, and an auto-scrolled capture of
// zenity's text view against the same document in a view tall enough for all of it.

namespace rollagram {
namespace {

using testing::MutterTest;

struct ProgramRun {
  int status = -1;
  QString err;
  QImage image;
};

ProgramRun runRollagram(const QStringList& arguments, const QProcessEnvironment& env, const QString& output) {
  ProgramRun run;
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(ROLLAGRAM_BINARY), arguments);
  if (!process.waitForFinished(180000)) {
    process.kill();
    process.waitForFinished(5000);
  }
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.err = QString::fromUtf8(process.readAllStandardError());
  if (run.status == 0 && !output.isEmpty()) run.image = QImage(output).convertToFormat(QImage::Format_RGB32);
  return run;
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

class GnomeCaptureTest : public MutterTest {
 protected:
  QProcessEnvironment env() const {
    QProcessEnvironment env = mutter().environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ROLLAGRAM_LOG"), QStringLiteral("stderr"));
    return env;
  }

  // The screen rectangle as rollagram captures it.
  QImage capture(const QRect& region) {
    const QString out = dir_.filePath(QStringLiteral("screen.png"));
    QFile::remove(out);
    const ProgramRun run = runRollagram(
        {QStringLiteral("capture"), QStringLiteral("--region"), regionText(region), QStringLiteral("-o"), out}, env(),
        out);
    return run.image;
  }

  // Captures until two captures 300 ms apart are equal.
  QImage captureSettled(const QRect& region, int timeoutMs = 15000) {
    QImage last = capture(region);
    for (int waited = 0; waited < timeoutMs; waited += 300) {
      QThread::msleep(300);
      QImage next = capture(region);
      if (!next.isNull() && next == last) return next;
      last = next;
    }
    return {};
  }

  // zenity's text view on `file`, of the given size; its text area on the primary monitor.
  std::optional<QRect> textViewer(const QString& file, QSize size) {
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("GTK_OVERLAY_SCROLLING"), QStringLiteral("0"));
    // The caret goes wherever the text view puts it and blinks: drawn transparent, the rest is
    // compared as it is.
    extra.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path());
    QDir().mkpath(dir_.filePath(QStringLiteral("gtk-3.0")));
    QFile css(dir_.filePath(QStringLiteral("gtk-3.0/gtk.css")));
    if (css.open(QIODevice::WriteOnly)) css.write("* { caret-color: transparent; }\n");
    css.close();
    mutter().launch(
        QStringLiteral("zenity"),
        {QStringLiteral("--text-info"), QStringLiteral("--title=doc"), QStringLiteral("--width=%1").arg(size.width()),
         QStringLiteral("--height=%1").arg(size.height()), QStringLiteral("--filename=") + file},
        extra);
    std::optional<support::FilledArea> text;
    testing::waitForCondition(
        [&] {
          const QImage shot = captureSettled(kPrimary, 5000);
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

  void saveForLooking(const QImage& image, const char* name) {
    QDir().mkpath(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR));
    image.save(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR "/") + QLatin1String(name));
  }

  // The tall monitor at the origin, where windows open.
  const QRect kPrimary{0, 0, 1280, 2400};
  QTemporaryDir dir_;
};

TEST_F(GnomeCaptureTest, RegionCaptureEqualsAPictureShownByAnImageViewer) {
  if (QStandardPaths::findExecutable(QStringLiteral("imv-wayland")).isEmpty()) GTEST_SKIP() << "imv is not installed";
  QImage picture(900, 500, QImage::Format_RGB32);
  QRandomGenerator random(7);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x)
      picture.setPixel(x, y, qRgb((x + y) & 0xff, (x * 7 / (y + 1)) & 0xff, random.generate() & 0xff));
  }
  const QString path = dir_.filePath(QStringLiteral("picture.png"));
  ASSERT_TRUE(picture.save(path));
  mutter().launch(QStringLiteral("imv-wayland"), {QStringLiteral("-f"), QStringLiteral("-s"), QStringLiteral("none"),
                                                  QStringLiteral("-b"), QStringLiteral("000000"), path});
  // The whole monitor shows the picture somewhere, exactly, once imv is still.
  std::optional<QPoint> at;
  QImage screen;
  testing::waitForCondition(
      [&] {
        screen = capture(kPrimary);
        const std::optional<QPoint> before = at;
        at = screen.isNull() ? std::nullopt : findPicture(screen, picture);
        return at && at == before;
      },
      30000, 300);
  if (!at) {
    saveForLooking(screen, "gnome-imv-screen.png");
    saveForLooking(picture, "gnome-imv-picture.png");
  }
  ASSERT_TRUE(at) << "the captured screen never showed the picture exactly; both in " ROLLAGRAM_TEST_OUTPUT_DIR;

  const QRect inPicture(29, 17, 611, 389);
  const QImage part = capture(inPicture.translated(*at));
  EXPECT_TRUE(part == picture.copy(inPicture)) << "an odd region of the picture differs";
}

// The tall view shows the whole document: the truth, read while it has the focus (GTK greys a
// window without it). Then it goes, and a small view of the same document is captured by
// auto-scroll from its top to its end.
TEST_F(GnomeCaptureTest, AutoScrollOfAGtkTextViewIsRowExact) {
  const QString doc = writeDocument(90);
  const std::optional<QRect> tallText = textViewer(doc, QSize(900, 2300));
  ASSERT_TRUE(tallText) << "the tall view did not show";
  const QImage tallShot = captureSettled(*tallText);
  mutter().stopClients();
  // As wide as the tall one: zenity wraps long lines at the view's width.
  const std::optional<QRect> smallText = textViewer(doc, QSize(900, 520));
  ASSERT_TRUE(smallText) << "the small view did not show";
  ASSERT_LE(smallText->width(), tallText->width());
  const QRect region = *smallText;
  const QImage truth = tallShot.copy(0, 0, region.width(), tallShot.height());
  ASSERT_LT(region.height() * 2, truth.height()) << "the document must be taller than the view";
  const QImage smallShot = captureSettled(region);
  if (support::findInTruth(smallShot, truth, 0, 0, truth.width(), 2) != std::vector<int>{0}) {
    saveForLooking(smallShot, "gnome-small-view.png");
    saveForLooking(truth, "gnome-tall-view.png");
  }
  ASSERT_EQ(support::findInTruth(smallShot, truth, 0, 0, truth.width(), 2), std::vector<int>{0})
      << "the small view does not show the document's top as the tall one does; both in " ROLLAGRAM_TEST_OUTPUT_DIR;

  const QString out = dir_.filePath(QStringLiteral("auto.png"));
  const ProgramRun run =
      runRollagram({QStringLiteral("capture"), QStringLiteral("--region"), regionText(region),
                    QStringLiteral("--scrolling"), QStringLiteral("--auto-scroll"), QStringLiteral("-o"), out},
                   env(), out);
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_FALSE(run.err.contains(QLatin1String("warning:"))) << run.err.toStdString();

  // Where the view ended is where the capture must end.
  const std::vector<int> end = support::findInTruth(captureSettled(region), truth, 0, 0, truth.width(), 2);
  ASSERT_EQ(end.size(), 1u) << "the end of the document is not (once) in the truth";
  ASSERT_GT(end.front(), 0) << "auto-scroll did not move the view";
  const QImage expected = truth.copy(0, 0, truth.width(), end.front() + region.height());
  const support::RowComparison comparison = support::compareRows(run.image, expected);
  if (!comparison.exact()) {
    saveForLooking(run.image, "gnome-auto-result.png");
    saveForLooking(expected, "gnome-auto-expected.png");
  }
  EXPECT_TRUE(comparison.exact()) << comparison.describe() << "\n" << run.err.toStdString();
  std::printf("| zenity text view on mutter (GTK, Wayland) | auto | %d rows | true rows %d | exact %s |\n",
              run.image.height(), expected.height(), comparison.exact() ? "yes" : "NO");
}

}  // namespace
}  // namespace rollagram
