// The built program capturing a real terminal's scrollback on a private X server. The expected
// image comes from a second xterm tall enough to show the whole text at once: the same lines in the
// same font render to the same pixels, so the auto-scrolled capture of the small window must equal
// that grab row for row.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <optional>
#include <string>

#include "support/row_comparison.h"
#include "support/xvfb_server.h"

// X11 headers last: their macros clash with Qt and gtest names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace rollagram {
namespace {

constexpr int kLines = 200;
constexpr int kColumns = 80;
constexpr int kSmallRows = 24;
constexpr int kSmallX = 900;

// Distinct lines of varied length, so no two screens of the text look alike.
QByteArray scrollbackText() {
  static const char* const kWords[] = {"alpha",  "bravo",   "charlie", "delta",  "echo",   "foxtrot", "golf",
                                       "hotel",  "india",   "juliet",  "kilo",   "lima",   "mike",    "november",
                                       "oscar",  "papa",    "quebec",  "romeo",  "sierra", "tango",   "uniform",
                                       "victor", "whiskey", "xray",    "yankee", "zulu"};
  constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);
  QByteArray text;
  unsigned seed = 7;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int line = 1; line <= kLines; ++line) {
    QByteArray row = QByteArray::number(line).rightJustified(3, '0');
    const int words = 2 + static_cast<int>(next() % 9);
    for (int w = 0; w < words; ++w) row += ' ' + QByteArray(kWords[next() % kWordCount]);
    text += row + '\n';
  }
  return text;
}

class XtermCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    xterm_ = QStandardPaths::findExecutable(QStringLiteral("xterm"));
    if (xterm_.isEmpty()) GTEST_SKIP() << "xterm is not on PATH";
    ASSERT_TRUE(dir_.isValid());
    std::string error;
    ASSERT_TRUE(server_.start({.width = 1700, .height = 4000}, &error)) << error;
    display_ = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(display_, nullptr);

    QFile file(dir_.filePath(QStringLiteral("scrollback.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(scrollbackText());
    file.close();

    // One row more than the text, for the cursor line.
    startXterm(big_, QStringLiteral("big"), kLines + 1, 0, file.fileName());
    startXterm(small_, QStringLiteral("small"), kSmallRows, kSmallX, file.fileName());
  }

  void TearDown() override {
    for (QProcess* process : {&big_, &small_}) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(5000);
      }
    }
    if (display_) XCloseDisplay(display_);
    server_.stop();
  }

  QProcessEnvironment environment(const QString& qtPlatform) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(server_.display()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), qtPlatform);
    return env;
  }

  // No scrollbar, border or padding, so the window is exactly its character cells. The shell does not
  // echo, so keys the capture may send never add output (which would also scroll back to the bottom).
  void startXterm(QProcess& process, const QString& title, int rows, int x, const QString& file) const {
    process.setProcessEnvironment(environment(QStringLiteral("xcb")));
    process.start(xterm_, {"-fa",
                           "DejaVu Sans Mono",
                           "-fs",
                           "11",
                           "+sb",
                           "-b",
                           "0",
                           "-bw",
                           "0",
                           "-bg",
                           "white",
                           "-fg",
                           "black",
                           "-sl",
                           "2000",
                           "-title",
                           title,
                           "-geometry",
                           QStringLiteral("%1x%2+%3+0").arg(kColumns).arg(rows).arg(x),
                           "-e",
                           "sh",
                           "-c",
                           "stty -echo; cat \"$0\"; exec sleep 600",
                           file});
    ASSERT_TRUE(process.waitForStarted(10000));
  }

  // The top-level window with that title, once mapped.
  std::optional<QRect> windowGeometry(const char* title) const {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return std::nullopt;
    std::optional<QRect> found;
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(display_, children[i], &name) && name) {
        XWindowAttributes attributes;
        if (std::string(name) == title && XGetWindowAttributes(display_, children[i], &attributes) &&
            attributes.map_state == IsViewable) {
          found = QRect(attributes.x, attributes.y, attributes.width, attributes.height);
        }
        XFree(name);
      }
    }
    if (children) XFree(children);
    return found;
  }

  QImage grab(const QRect& rect) const {
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), rect.x(), rect.y(), rect.width(), rect.height(),
                              AllPlanes, ZPixmap);
    if (!image) return {};
    QImage result(rect.size(), QImage::Format_RGB32);
    for (int y = 0; y < rect.height(); ++y) {
      for (int x = 0; x < rect.width(); ++x) result.setPixel(x, y, XGetPixel(image, x, y) | 0xff000000u);
    }
    XDestroyImage(image);
    return result;
  }

  static bool hasInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) != 0xffffffffu) return true;
      }
    }
    return false;
  }

  // Polls until the condition holds or 20 seconds have passed.
  template <typename Condition>
  static bool waitFor(Condition condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
      if (timer.elapsed() > 20000) return false;
      QThread::msleep(100);
    }
    return true;
  }

  void wheelUp(const QPoint& point) const {
    XTestFakeMotionEvent(display_, -1, point.x(), point.y(), 0);
    XTestFakeButtonEvent(display_, 4, True, 0);
    XTestFakeButtonEvent(display_, 4, False, 0);
    XFlush(display_);
  }

  int runRollagram(const QStringList& args, QString* err) const {
    QProcess process;
    // Diagnostics on, so a failure shows how the capture went.
    QProcessEnvironment env = environment(QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ROLLAGRAM_LOG"), QStringLiteral("stderr"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ROLLAGRAM_BINARY), QStringList{QStringLiteral("capture")} + args);
    EXPECT_TRUE(process.waitForFinished(180000));
    *err = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

  static QString regionArgument(const QRect& r) {
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
  }

  QString xterm_;
  QTemporaryDir dir_;
  testing::XvfbServer server_;
  Display* display_ = nullptr;
  QProcess big_;
  QProcess small_;
};

TEST_F(XtermCapture, AutoScrollThroughTheScrollbackEqualsTheWholeTextShownAtOnce) {
  std::optional<QRect> big, small;
  ASSERT_TRUE(waitFor([&] { return (big = windowGeometry("big")) && (small = windowGeometry("small")); }))
      << "the xterm windows did not appear";
  const int cellHeight = small->height() / kSmallRows;
  ASSERT_EQ(small->height(), cellHeight * kSmallRows);
  ASSERT_EQ(big->height(), cellHeight * (kLines + 1));
  ASSERT_EQ(big->width(), small->width());

  // Text lines only: the cursor sits on the row after the last one in both windows.
  const QRect expectedRect(big->x(), big->y(), big->width(), kLines * cellHeight);
  const QRect smallText(small->x(), small->y(), small->width(), (kSmallRows - 1) * cellHeight);
  const QRect lastBigLine(big->x(), big->y() + (kLines - 1) * cellHeight, big->width(), cellHeight);
  const QRect lastSmallLine(small->x(), small->y() + (kSmallRows - 2) * cellHeight, small->width(), cellHeight);
  ASSERT_TRUE(waitFor([&] { return hasInk(grab(lastBigLine)) && hasInk(grab(lastSmallLine)); }))
      << "the xterms did not show the end of the text";

  // Back to the first line of the scrollback, by wheel as a user would.
  const QRect bigTop = expectedRect.adjusted(0, 0, 0, smallText.height() - expectedRect.height());
  for (int i = 0; i < kLines / 2; ++i) wheelUp(smallText.center());
  ASSERT_TRUE(waitFor([&] { return grab(smallText) == grab(bigTop); }))
      << "the small xterm did not reach the top of its scrollback, or renders lines differently";

  const QString expectedFile = dir_.filePath(QStringLiteral("expected.png"));
  QString err;
  ASSERT_EQ(runRollagram({"--region", regionArgument(expectedRect), "-o", expectedFile}, &err), 0) << err.toStdString();

  const QString out = dir_.filePath(QStringLiteral("xterm.png"));
  ASSERT_EQ(runRollagram({"--region", regionArgument(smallText), "--scrolling", "--auto-scroll", "-o", out}, &err), 0)
      << err.toStdString();
  EXPECT_TRUE(err.contains(QLatin1String("auto-scroll"))) << err.toStdString();
  EXPECT_TRUE(support::rowsIdentical(QImage(out), QImage(expectedFile))) << err.toStdString();
}

}  // namespace
}  // namespace rollagram
