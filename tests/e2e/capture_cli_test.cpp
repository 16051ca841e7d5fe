// The built program capturing a real scrolling window on a private X server, as a script would
// run it: auto-scroll, and manual scrolling by wheel clicks the test sends itself.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "support/document_fixture.h"
#include "support/row_comparison.h"
#include "support/xvfb_server.h"
#include "viewer_process.h"

// X11 headers last: their macros clash with Qt and gtest names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace rollagram {
namespace {

constexpr int kViewportWidth = 600;
constexpr int kViewportHeight = 500;
constexpr int kWheelClickPixels = 100;

struct ProgramRun {
  int status = -1;
  QString out;
  QString err;
};

class CaptureCli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    std::string error;
    ASSERT_TRUE(server_.start({.width = 1280, .height = 1024}, &error)) << error;

    support::DocumentOptions options;
    options.widthPoints = kViewportWidth;
    options.minHeightPoints = 3000;
    doc_ = std::make_unique<support::Document>(support::Document::render(options));
    const QString documentFile = dir_.filePath(QStringLiteral("document.png"));
    ASSERT_TRUE(doc_->content().save(documentFile));

    const auto viewport = e2e::startDocumentViewer(viewer_, environment(QStringLiteral("xcb")), documentFile,
                                                   QPoint(100, 80), QSize(kViewportWidth, kViewportHeight));
    ASSERT_TRUE(viewport) << "the viewer did not report its window";
    viewport_ = *viewport;
    ASSERT_EQ(viewport_.size(), QSize(kViewportWidth, kViewportHeight));
  }

  void TearDown() override {
    if (viewer_.state() != QProcess::NotRunning) {
      viewer_.kill();
      viewer_.waitForFinished(5000);
    }
    server_.stop();
  }

  QProcessEnvironment environment(const QString& qtPlatform) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(server_.display()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), qtPlatform);
    return env;
  }

  QString regionArgument() const {
    return QStringLiteral("%1,%2,%3,%4")
        .arg(viewport_.x())
        .arg(viewport_.y())
        .arg(viewport_.width())
        .arg(viewport_.height());
  }

  // Diagnostics (ROLLAGRAM_LOG=stderr) stay on for the captures, off where errors are counted in lines.
  void startCapture(QProcess& process, const QStringList& args, bool diagnostics = true) const {
    QProcessEnvironment env = environment(QStringLiteral("offscreen"));
    if (!diagnostics) env.remove(QStringLiteral("ROLLAGRAM_LOG"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ROLLAGRAM_BINARY), QStringList{QStringLiteral("capture")} + args);
    ASSERT_TRUE(process.waitForStarted(10000));
  }

  static ProgramRun finish(QProcess& process, QString err = {}) {
    EXPECT_TRUE(process.waitForFinished(180000));
    err += QString::fromUtf8(process.readAllStandardError());
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), err};
  }

  // Wheel clicks down at the viewport's centre, as a user's mouse sends them.
  void wheelDown(Display* display) const {
    const QPoint centre = viewport_.center();
    XTestFakeMotionEvent(display, -1, centre.x(), centre.y(), 0);
    XTestFakeButtonEvent(display, 5, True, 0);
    XTestFakeButtonEvent(display, 5, False, 0);
    XFlush(display);
  }

  QTemporaryDir dir_;
  testing::XvfbServer server_;
  std::unique_ptr<support::Document> doc_;
  QProcess viewer_;
  QRect viewport_;
};

TEST_F(CaptureCli, AutoScrollJoinsTheWholeDocumentExactly) {
  const QString out = dir_.filePath(QStringLiteral("auto.png"));
  QProcess process;
  startCapture(process, {"--region", regionArgument(), "--scrolling", "--auto-scroll", "-o", out});
  const ProgramRun run = finish(process);
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_EQ(run.out, out + "\n");
  EXPECT_TRUE(run.err.contains(QLatin1String("auto-scroll"))) << run.err.toStdString();

  const QImage expected = doc_->expectedStitch(kViewportHeight, {0, doc_->maxOffset(kViewportHeight)});
  EXPECT_TRUE(support::rowsIdentical(QImage(out), expected)) << run.err.toStdString();
}

TEST_F(CaptureCli, ManualScrollingByWheelIsJoinedExactlyWhenTheTimeIsUp) {
  const QString out = dir_.filePath(QStringLiteral("manual.png"));
  QProcess process;
  startCapture(process, {"--region", regionArgument(), "--scrolling", "--max-seconds", "8", "-o", out});
  // Scroll only once the capture holds its first frame.
  QString err;
  process.setReadChannel(QProcess::StandardError);
  while (!err.contains(QLatin1String("frames kept: 1")) && process.waitForReadyRead(20000)) {
    err += QString::fromUtf8(process.readAllStandardError());
  }
  ASSERT_TRUE(err.contains(QLatin1String("frames kept: 1"))) << err.toStdString();

  constexpr int kClicks = 12;
  Display* display = XOpenDisplay(server_.display().c_str());
  ASSERT_NE(display, nullptr);
  for (int i = 0; i < kClicks; ++i) {
    wheelDown(display);
    QThread::msleep(500);
  }
  XCloseDisplay(display);

  const ProgramRun run = finish(process, err);
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_EQ(run.out, out + "\n");
  const QImage expected = doc_->expectedStitch(kViewportHeight, {0, kClicks * kWheelClickPixels});
  EXPECT_TRUE(support::rowsIdentical(QImage(out), expected)) << run.err.toStdString();
}

TEST_F(CaptureCli, LosingTheServerEndsWithOneLineAndKeepsTheFramesSoFar) {
  const QString out = dir_.filePath(QStringLiteral("partial.png"));
  QProcess process;
  startCapture(process, {"--region", regionArgument(), "--scrolling", "-o", out}, /*diagnostics=*/false);
  QString err;
  process.setReadChannel(QProcess::StandardError);
  while (!err.contains(QLatin1String("frames kept: 1")) && process.waitForReadyRead(20000)) {
    err += QString::fromUtf8(process.readAllStandardError());
  }
  ASSERT_TRUE(err.contains(QLatin1String("frames kept: 1"))) << err.toStdString();
  Display* display = XOpenDisplay(server_.display().c_str());
  ASSERT_NE(display, nullptr);
  for (int i = 0; i < 3; ++i) {
    wheelDown(display);
    QThread::msleep(600);
  }
  XCloseDisplay(display);
  // The server goes with the viewer still on it: nothing but the document is ever in the region.
  server_.stop();

  ASSERT_TRUE(process.waitForFinished(30000)) << "the capture hangs without its X server";
  err += QString::fromUtf8(process.readAllStandardError());
  EXPECT_EQ(process.exitCode(), 1);
  const QStringList lines = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(
      lines.last().startsWith(QLatin1String("rollagram capture: the screen stream failed: X display connection lost")))
      << err.toStdString();
  // What was kept before is in the output: the top of the document, more than one frame tall.
  const QImage partial(out);
  ASSERT_FALSE(partial.isNull()) << err.toStdString();
  EXPECT_GT(partial.height(), kViewportHeight);
  const QImage expected = doc_->expectedStitch(kViewportHeight, {0, partial.height() - kViewportHeight});
  EXPECT_TRUE(support::rowsIdentical(partial, expected)) << err.toStdString();
}

TEST_F(CaptureCli, FromTopStartsAtTheFirstRowWhenTheWindowIsScrolledDown) {
  Display* display = XOpenDisplay(server_.display().c_str());
  ASSERT_NE(display, nullptr);
  for (int i = 0; i < 9; ++i) wheelDown(display);
  XCloseDisplay(display);
  QThread::msleep(300);

  const QString out = dir_.filePath(QStringLiteral("from-top.png"));
  QProcess process;
  startCapture(process, {"--region", regionArgument(), "--scrolling", "--auto-scroll", "--from-top", "-o", out});
  const ProgramRun run = finish(process);
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  const QImage expected = doc_->expectedStitch(kViewportHeight, {0, doc_->maxOffset(kViewportHeight)});
  EXPECT_TRUE(support::rowsIdentical(QImage(out), expected)) << run.err.toStdString();
}

TEST_F(CaptureCli, OneShotRegionMatchesTheScreenAndBadArgumentsSayWhyInOneLine) {
  const QString out = dir_.filePath(QStringLiteral("still.png"));
  QProcess still;
  startCapture(still, {"--region", regionArgument(), "-o", out});
  const ProgramRun shot = finish(still);
  ASSERT_EQ(shot.status, 0) << shot.err.toStdString();
  EXPECT_TRUE(support::rowsIdentical(QImage(out), doc_->frame(kViewportHeight, 0)));

  struct Case {
    QStringList args;
    int status;
    const char* mentions;
  };
  const Case cases[] = {
      {{"--region", "1,2,3", "-o", out}, 2, "--region"},
      {{"--region", "0,0,10,10", "--auto-scroll", "-o", out}, 2, "--scrolling"},
      {{"--scrolling", "-o", out}, 2, "--region"},
      {{"--region", "0,0,10,10", "-o", dir_.filePath("x.gif")}, 2, "x.gif"},
      {{"--region", "0,0,10,10", "--scrolling", "--max-seconds", "-1", "-o", out}, 2, "-1"},
      {{"--window", "0x7fffff0", "-o", out}, 1, "0x7fffff0"},
      {{"--window", "0x7fffff0", "--scrolling", "-o", out}, 1, "0x7fffff0"},
      // Coordinates no screen has, which once overflowed in the grab; regions with nothing on it.
      {{"--region=-2147483648,0,100,100", "-o", out}, 2, "--region"},
      {{"--region", "2147483600,0,100,100", "-o", out}, 2, "--region"},
      {{"--region", "5000,5000,100,100", "-o", out}, 1, "off the screen (1280x1024)"},
      {{"--region", "5000,5000,100,100", "--scrolling", "-o", out}, 1, "off the screen (1280x1024)"},
  };
  for (const Case& c : cases) {
    QProcess process;
    startCapture(process, c.args, /*diagnostics=*/false);
    const ProgramRun run = finish(process);
    EXPECT_EQ(run.status, c.status) << c.args.join(' ').toStdString();
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String(c.mentions))) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
  }

  // A region reaching past the screen is clipped to it: only what is on the screen, in memory
  // bounded by the screen (a 50000-pixel square once grew to 19.5 GB).
  struct Clipped {
    const char* region;
    QRect expected;
  };
  const Clipped clipped[] = {{"0,0,50000,50000", QRect(0, 0, 1280, 1024)}, {"-50,-40,200,100", QRect(0, 0, 150, 60)}};
  for (const Clipped& c : clipped) {
    SCOPED_TRACE(c.region);
    QProcess process;
    startCapture(process, {"--region", c.region, "-o", out}, /*diagnostics=*/false);
    const ProgramRun run = finish(process);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(QImage(out).size(), c.expected.size());
  }
}

// The demo brings its own display, window and page, and checks its result against the page.
TEST(DemoCli, CapturesItsOwnPageExactlyWithoutADesktop) {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("demo.png"));
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(ROLLAGRAM_BINARY), {"demo", "-o", out});
  ASSERT_TRUE(process.waitForFinished(180000));
  const QString err = QString::fromUtf8(process.readAllStandardError());
  EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
  EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()), out + "\n");
  EXPECT_TRUE(err.contains(QLatin1String("every row matches the page exactly"))) << err.toStdString();
  const QImage result(out);
  EXPECT_EQ(result.width(), 640);
  EXPECT_GT(result.height(), 2000);
}

}  // namespace
}  // namespace rollagram
