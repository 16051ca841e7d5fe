#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>
#include <vector>

#include "support/real_corpus.h"
#include "support/row_comparison.h"
#include "support/sway_session.h"

// The built rollagram under a headless sway, with no X display: region captures against grim's
// reading of the screen, and an auto-scrolled capture of a GTK text view running natively on
// Wayland against the same text view made tall enough (on a tall second output) for all of it.

namespace rollagram {
namespace {

using testing::SwayTest;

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

// The connected white area around the middle of `image`: a text view without its frame and
// scrollbar.
std::optional<QRect> whiteArea(const QImage& image) {
  const std::optional<support::FilledArea> area = support::fillFromMiddle(image, 0xffffffffu);
  return area ? std::optional(area->box) : std::nullopt;
}

class WaylandCaptureTest : public SwayTest {
 protected:
  QProcessEnvironment env() const {
    QProcessEnvironment env = sway().environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ROLLAGRAM_LOG"), QStringLiteral("stderr"));
    return env;
  }

  // zenity's text view on `file` on that workspace; its window and process id.
  std::optional<QRect> textViewer(const QString& workspace, const QString& file, qint64* pid = nullptr) {
    sway().command(QStringLiteral("workspace ") + workspace);
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
    extra.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    extra.insert(QStringLiteral("GTK_OVERLAY_SCROLLING"), QStringLiteral("0"));
    // The caret goes wherever the text view puts it and blinks: drawn transparent, the rest is
    // compared as it is.
    extra.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path());
    QDir().mkpath(dir_.filePath(QStringLiteral("gtk-3.0")));
    QFile css(dir_.filePath(QStringLiteral("gtk-3.0/gtk.css")));
    if (css.open(QIODevice::WriteOnly)) css.write("* { caret-color: transparent; }\n");
    css.close();
    QFile settings(dir_.filePath(QStringLiteral("gtk-3.0/settings.ini")));
    if (settings.open(QIODevice::WriteOnly))
      settings.write("[Settings]\ngtk-cursor-theme-name=" +
                     sway().environment().value(QStringLiteral("XCURSOR_THEME")).toUtf8() + "\n");
    settings.close();
    QProcess* viewer = sway().launch(QStringLiteral("zenity"),
                                     {QStringLiteral("--text-info"), QStringLiteral("--title=doc ") + workspace,
                                      QStringLiteral("--filename=") + file},
                                     extra);
    if (pid) *pid = viewer->processId();
    return sway().waitForWindow(viewer->processId());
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

  QTemporaryDir dir_;
};

TEST_F(WaylandCaptureTest, RegionAndWindowCapturesEqualTheScreen) {
  const QString doc = writeDocument(60);
  qint64 pid = 0;
  const std::optional<QRect> window = textViewer(QStringLiteral("1"), doc, &pid);
  ASSERT_TRUE(window);
  const QRect region(29, 17, 611, 389);
  const QImage truth = sway().grimSettled(region);
  ASSERT_FALSE(truth.isNull());
  const QString out = dir_.filePath(QStringLiteral("region.png"));
  const ProgramRun run = runRollagram(
      {QStringLiteral("capture"), QStringLiteral("--region"), regionText(region), QStringLiteral("-o"), out}, env(),
      out);
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  if (run.image != truth) {
    QDir().mkpath(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR));
    run.image.save(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR "/region-result.png"));
    truth.save(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR "/region-grim.png"));
  }
  EXPECT_TRUE(run.image == truth) << "the capture differs from grim's reading; both in " ROLLAGRAM_TEST_OUTPUT_DIR;

  // A window is named by sway's container id, as the window list gives it.
  std::optional<qint64> id;
  std::vector<QJsonObject> pending{sway().query(QStringLiteral("get_tree")).object()};
  while (!pending.empty() && !id) {
    const QJsonObject node = pending.back();
    pending.pop_back();
    if (node.value(QStringLiteral("pid")).toInteger() == pid) id = node.value(QStringLiteral("id")).toInteger();
    for (const QJsonValue& child : node.value(QStringLiteral("nodes")).toArray()) pending.push_back(child.toObject());
  }
  ASSERT_TRUE(id);
  const QString windowOut = dir_.filePath(QStringLiteral("window.png"));
  const ProgramRun windowRun = runRollagram(
      {QStringLiteral("capture"), QStringLiteral("--window"), QString::number(*id), QStringLiteral("-o"), windowOut},
      env(), windowOut);
  ASSERT_EQ(windowRun.status, 0) << windowRun.err.toStdString();
  EXPECT_TRUE(windowRun.image == sway().grim(*window));
}

TEST_F(WaylandCaptureTest, WithoutAnyDisplayOneLineNamesBoth) {
  QProcessEnvironment bare = env();
  bare.remove(QStringLiteral("WAYLAND_DISPLAY"));
  bare.remove(QStringLiteral("DISPLAY"));
  // Qt warns about a runtime folder another user owns (sway's) or none: give it one of ours.
  bare.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
  const ProgramRun run =
      runRollagram({QStringLiteral("capture"), QStringLiteral("--region"), QStringLiteral("0,0,10,10"),
                    QStringLiteral("-o"), dir_.filePath(QStringLiteral("none.png"))},
                   bare, {});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(
      run.err,
      QStringLiteral("rollagram capture: no display: neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set\n"));

  const ProgramRun bad = runRollagram({QStringLiteral("capture"), QStringLiteral("--platform"), QStringLiteral("mir"),
                                       QStringLiteral("-o"), dir_.filePath(QStringLiteral("none.png"))},
                                      env(), {});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, QStringLiteral("rollagram capture: --platform 'mir' is not x11 or wayland\n"));
}

// The tall view (workspace 2, on the 2400-row output) shows the whole document: the truth. The
// small one on the first output is captured by auto-scroll from its top to its end.
TEST_F(WaylandCaptureTest, AutoScrollOfAGtkTextViewIsRowExact) {
  const QString doc = writeDocument(95);
  qint64 tallPid = 0, smallPid = 0;
  const std::optional<QRect> tallWindow = textViewer(QStringLiteral("2"), doc, &tallPid);
  ASSERT_TRUE(tallWindow);
  const std::optional<QRect> smallWindow = textViewer(QStringLiteral("1"), doc, &smallPid);
  ASSERT_TRUE(smallWindow);

  // GTK draws a window without the focus greyed: each is read while it has the focus, as the small
  // one has it while it is captured (the focus follows the pointer there).
  ASSERT_TRUE(sway().command(QStringLiteral("[pid=%1] focus").arg(tallPid)));
  const QImage tallShot = sway().grimSettled(*tallWindow, 300);
  ASSERT_TRUE(sway().command(QStringLiteral("[pid=%1] focus").arg(smallPid)));
  const QImage smallShot = sway().grimSettled(*smallWindow, 300);
  const std::optional<QRect> smallText = whiteArea(smallShot);
  const std::optional<QRect> tallText = whiteArea(tallShot);
  if (!smallText || !tallText) {
    QDir().mkpath(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR));
    smallShot.save(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR "/small-window.png"));
    tallShot.save(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR "/tall-window.png"));
  }
  ASSERT_TRUE(smallText && tallText) << "no text area in a window; the windows are in " ROLLAGRAM_TEST_OUTPUT_DIR;
  ASSERT_EQ(smallText->topLeft(), tallText->topLeft()) << "the text area moved with the window's height";
  ASSERT_LE(smallText->width(), tallText->width());
  const QRect region = smallText->translated(smallWindow->topLeft());
  const QImage truth = tallShot.copy(QRect(tallText->topLeft(), QSize(smallText->width(), tallText->height())))
                           .convertToFormat(QImage::Format_RGB32);
  ASSERT_LT(region.height() * 2, truth.height()) << "the document must be taller than the view";
  ASSERT_EQ(support::findInTruth(sway().grim(region), truth, 0, 0, truth.width(), 2), std::vector<int>{0})
      << "the small view does not start at the document's top";

  const QString out = dir_.filePath(QStringLiteral("auto.png"));
  const ProgramRun run =
      runRollagram({QStringLiteral("capture"), QStringLiteral("--region"), regionText(region),
                    QStringLiteral("--scrolling"), QStringLiteral("--auto-scroll"), QStringLiteral("-o"), out},
                   env(), out);
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_FALSE(run.err.contains(QLatin1String("warning:"))) << run.err.toStdString();

  // Where the view ended is where the capture must end.
  const std::vector<int> end = support::findInTruth(sway().grimSettled(region), truth, 0, 0, truth.width(), 2);
  ASSERT_EQ(end.size(), 1u) << "the end of the document is not (once) in the truth";
  ASSERT_GT(end.front(), 0) << "auto-scroll did not move the view";
  const QImage expected = truth.copy(0, 0, truth.width(), end.front() + region.height());
  const QImage result = run.image;
  const support::RowComparison comparison = support::compareRows(result, expected);
  if (!comparison.exact()) {
    const QString dir = QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR);
    QDir().mkpath(dir);
    result.save(dir + QStringLiteral("/wayland-auto-result.png"));
    expected.save(dir + QStringLiteral("/wayland-auto-expected.png"));
  }
  EXPECT_TRUE(comparison.exact()) << comparison.describe() << "\n" << run.err.toStdString();
  std::printf("| zenity text view on sway (GTK, Wayland) | auto | %d rows | true rows %d | exact %s |\n",
              result.height(), expected.height(), comparison.exact() ? "yes" : "NO");

  // From the end, Capture from Top first goes back to the top (Home, or the wheel) and gives the same.
  const QString fromTopOut = dir_.filePath(QStringLiteral("from-top.png"));
  const ProgramRun fromTop = runRollagram(
      {QStringLiteral("capture"), QStringLiteral("--region"), regionText(region), QStringLiteral("--scrolling"),
       QStringLiteral("--auto-scroll"), QStringLiteral("--from-top"), QStringLiteral("-o"), fromTopOut},
      env(), fromTopOut);
  ASSERT_EQ(fromTop.status, 0) << fromTop.err.toStdString();
  const support::RowComparison fromTopComparison = support::compareRows(fromTop.image, expected);
  EXPECT_TRUE(fromTopComparison.exact()) << fromTopComparison.describe();
  std::printf("| zenity text view on sway (GTK, Wayland) | from top | %d rows | true rows %d | exact %s |\n",
              fromTop.image.height(), expected.height(), fromTopComparison.exact() ? "yes" : "NO");
}

}  // namespace
}  // namespace rollagram
