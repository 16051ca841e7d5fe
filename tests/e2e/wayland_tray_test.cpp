// The tray application as a user runs it on a Wayland desktop: the real program natively on a
// headless sway (no X display), driven by a virtual pointer and wtype; grim reads the screen and
// wl-paste the clipboard as the truth.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <optional>
#include <vector>

#include "editor/pin_geometry.h"
#include "support/real_corpus.h"
#include "support/row_comparison.h"
#include "support/sway_pointer.h"
#include "support/sway_session.h"

namespace rollagram {
namespace {

using testing::SwayTest;

struct SwayWindow {
  qint64 id = 0;
  QString title;
  QRect rect;  // the content on the screen
  bool focused = false;
  bool floating = false;
};

void collectWindows(const QJsonObject& node, qint64 pid, bool floating, std::vector<SwayWindow>& out) {
  if (node.value(QStringLiteral("pid")).toInteger() == pid && node.value(QStringLiteral("visible")).toBool()) {
    const QJsonObject rect = node.value(QStringLiteral("rect")).toObject();
    const QJsonObject inner = node.value(QStringLiteral("window_rect")).toObject();
    out.push_back({node.value(QStringLiteral("id")).toInteger(), node.value(QStringLiteral("name")).toString(),
                   QRect(rect.value(QStringLiteral("x")).toInt() + inner.value(QStringLiteral("x")).toInt(),
                         rect.value(QStringLiteral("y")).toInt() + inner.value(QStringLiteral("y")).toInt(),
                         inner.value(QStringLiteral("width")).toInt(), inner.value(QStringLiteral("height")).toInt()),
                   node.value(QStringLiteral("focused")).toBool(), floating});
  }
  for (const char* key : {"nodes", "floating_nodes"}) {
    for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
      collectWindows(child.toObject(), pid, floating || std::strcmp(key, "floating_nodes") == 0, out);
  }
}

QString outputDir() {
  const QString dir = QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR);
  QDir().mkpath(dir);
  return dir;
}

class WaylandTray : public SwayTest {
 protected:
  void SetUp() override {
    SwayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QDir().mkpath(runtimeDir()));
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("config/rollagram"))));
    QFile settings(dir_.filePath(QStringLiteral("config/rollagram/rollagram.conf")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[General]\nhasSeenGuide=true\n");
    settings.close();
    // GTK windows without a blinking caret and with a text size Tesseract reads surely.
    QDir().mkpath(dir_.filePath(QStringLiteral("gtk/gtk-3.0")));
    QFile css(dir_.filePath(QStringLiteral("gtk/gtk-3.0/gtk.css")));
    ASSERT_TRUE(css.open(QIODevice::WriteOnly));
    css.write("* { caret-color: transparent; }\ntextview { font-size: 20px; }\n");
    css.close();
    pointer_ = std::make_unique<testing::SwayPointer>(sway().waylandDisplay(), QSize(1280, 3200));
    ASSERT_TRUE(pointer_->isOpen()) << "sway offers no virtual pointer";
    ASSERT_TRUE(sway().command(QStringLiteral("workspace 1")));
  }

  void TearDown() override {
    if (app_.state() != QProcess::NotRunning) {
      app_.terminate();
      if (!app_.waitForFinished(5000)) {
        app_.kill();
        app_.waitForFinished(5000);
      }
    }
    pointer_.reset();
    SwayTest::TearDown();
  }

  QString runtimeDir() const { return dir_.filePath(QStringLiteral("run")); }

  // The session without an X display and without a Qt platform named: the program picks Wayland.
  QProcessEnvironment environment() const {
    QProcessEnvironment env = sway().environment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("ROLLAGRAM_LOG"), QStringLiteral("stderr"));
    return env;
  }

  void startApp() {
    app_.setProcessEnvironment(environment());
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

  int runSecond(const QStringList& args, QString* out = nullptr) {
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(QStringLiteral(ROLLAGRAM_BINARY), args);
    if (!second.waitForFinished(60000)) return -1;
    if (out) *out = QString::fromUtf8(second.readAllStandardOutput());
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
  }

  std::vector<SwayWindow> appWindows() const {
    std::vector<SwayWindow> windows;
    collectWindows(sway().query(QStringLiteral("get_tree")).object(), app_.processId(), false, windows);
    return windows;
  }
  // The program's window whose title starts with `title` (or is `title`), once it is on the screen.
  std::optional<SwayWindow> waitForAppWindow(const QString& title, int timeoutMs = 10000, bool exact = false) {
    std::optional<SwayWindow> found;
    testing::waitForCondition(
        [&] {
          for (const SwayWindow& w : appWindows()) {
            if (exact ? w.title == title : w.title.startsWith(title)) found = w;
          }
          return found.has_value();
        },
        timeoutMs, 50);
    return found;
  }

  bool key(const QStringList& wtypeArguments) {
    QProcess wtype;
    wtype.setProcessEnvironment(sway().environment());
    wtype.start(QStringLiteral("wtype"), wtypeArguments);
    return wtype.waitForFinished(10000) && wtype.exitCode() == 0;
  }

  // The PNG the program put on the Wayland clipboard.
  QImage clipboardImage() const {
    QProcess paste;
    paste.setProcessEnvironment(sway().environment());
    paste.start(QStringLiteral("wl-paste"),
                {QStringLiteral("--no-newline"), QStringLiteral("--type"), QStringLiteral("image/png")});
    if (!paste.waitForFinished(15000) || paste.exitCode() != 0) return {};
    return QImage::fromData(paste.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
  }

  // Copy on the quick-access panel that follows a one-image capture of `size`.
  void copyFromQuickAccess(QSize size) {
    const auto panel = waitForAppWindow(QStringLiteral("rollagram quick access"));
    ASSERT_TRUE(panel) << output_.toStdString();
    settle(300);
    const auto layout = editor::quickAccessLayout(size);
    pointer_->click(QPoint(panel->rect.x() + int(layout.firstButtonX) + 18, panel->rect.bottom() + 1 - 4 - 18));
    ASSERT_TRUE(waitForOutput("[rollagram] clipboard: ")) << output_.toStdString();
  }

  // A window to capture beside one that has the focus: GTK draws a window without the focus
  // greyed, and ours take and give back the focus, so the target is read as it is captured.
  std::optional<QRect> unfocusedTextWindow(const QString& text) {
    qint64 pid = 0;
    const std::optional<QRect> target = textWindow(text, &pid);
    qint64 other = 0;
    if (!target || !textWindow(QStringLiteral("the window with the focus\n"), &other)) return std::nullopt;
    if (!sway().command(QStringLiteral("[pid=%1] focus").arg(other))) return std::nullopt;
    return sway().waitForWindow(pid);
  }

  // zenity's text view of `text`, on the current workspace; its content rectangle.
  std::optional<QRect> textWindow(const QString& text, qint64* pid = nullptr) {
    const QString path = dir_.filePath(QStringLiteral("text-%1.txt").arg(++files_));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return std::nullopt;
    file.write(text.toUtf8());
    file.close();
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
    extra.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    extra.insert(QStringLiteral("GTK_OVERLAY_SCROLLING"), QStringLiteral("0"));
    extra.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("gtk")));
    QProcess* viewer = sway().launch(QStringLiteral("zenity"),
                                     {QStringLiteral("--text-info"), QStringLiteral("--title=text %1").arg(files_),
                                      QStringLiteral("--filename=") + path},
                                     extra);
    if (pid) *pid = viewer->processId();
    return sway().waitForWindow(viewer->processId());
  }

  QTemporaryDir dir_;
  QProcess app_;
  QString output_;
  std::unique_ptr<testing::SwayPointer> pointer_;
  int files_ = 0;
};

QString numberedLines(int count) {
  QString text;
  for (int i = 1; i <= count; ++i) text += QStringLiteral("line %1 of the scrolling document\n").arg(i);
  return text;
}

TEST_F(WaylandTray, StartsNativelyOnceAndARegionSelectedWithThePointerIsGrimsPicture) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  const std::optional<QRect> window = unfocusedTextWindow(numberedLines(40));
  ASSERT_TRUE(window);
  const QRect region(window->x() + 30, window->y() + 40, 300, 180);
  const QImage truth = sway().grimSettled(region, 300);
  ASSERT_FALSE(truth.isNull());

  // A second start forwards to the running one, on this Wayland display.
  EXPECT_EQ(runSecond({}), 0);
  ASSERT_EQ(runSecond({QStringLiteral("region")}), 0);
  ASSERT_TRUE(waitForOutput("[rollagram] toggleSingleCapture: state=idle")) << output_.toStdString();
  const auto overlay = waitForAppWindow(QStringLiteral("rollagram overlay"));
  ASSERT_TRUE(overlay) << output_.toStdString();
  EXPECT_EQ(overlay->rect, QRect(0, 0, 1280, 800)) << "the selection covers the screen";
  EXPECT_TRUE(overlay->focused && overlay->floating);
  settle(500);
  sway().grim(QRect(0, 0, 1280, 800)).save(outputDir() + QStringLiteral("/selection-overlay.png"));

  pointer_->drag(region.topLeft(), region.topLeft() + QPoint(region.width(), region.height()));
  settle(300);
  sway().grim(QRect(0, 0, 1280, 800)).save(outputDir() + QStringLiteral("/selection-dragged.png"));
  ASSERT_TRUE(key({QStringLiteral("-k"), QStringLiteral("Return")}));
  ASSERT_TRUE(waitForOutput("[rollagram] selected region: ")) << output_.toStdString();
  ASSERT_NO_FATAL_FAILURE(copyFromQuickAccess(region.size()));
  const QImage copied = clipboardImage();
  if (copied != truth) {
    copied.save(outputDir() + QStringLiteral("/region-copied.png"));
    truth.save(outputDir() + QStringLiteral("/region-grim.png"));
  }
  EXPECT_TRUE(copied == truth) << "the copied image differs from grim's; both in " ROLLAGRAM_TEST_OUTPUT_DIR;
  EXPECT_EQ(output_.count(QStringLiteral("[rollagram] running on wayland")), 1);
}

TEST_F(WaylandTray, WindowPickerPicksTheWindowUnderThePointer) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  const std::optional<QRect> window = unfocusedTextWindow(numberedLines(10));
  ASSERT_TRUE(window);
  const QImage truth = sway().grimSettled(*window, 300);
  ASSERT_EQ(runSecond({QStringLiteral("window")}), 0);
  const auto overlay = waitForAppWindow(QStringLiteral("rollagram overlay"));
  ASSERT_TRUE(overlay) << output_.toStdString();
  EXPECT_EQ(overlay->rect, QRect(0, 0, 1280, 800));
  settle(500);
  pointer_->moveTo(window->center());
  settle(700);  // the highlight follows the pointer
  sway().grim(QRect(0, 0, 1280, 800)).save(outputDir() + QStringLiteral("/window-picker.png"));
  pointer_->click(window->center());
  ASSERT_NO_FATAL_FAILURE(copyFromQuickAccess(window->size()));
  const QImage copied = clipboardImage();
  if (copied != truth) {
    copied.save(outputDir() + QStringLiteral("/window-copied.png"));
    truth.save(outputDir() + QStringLiteral("/window-grim.png"));
  }
  EXPECT_TRUE(copied == truth) << "the picked window differs from grim's; both in " ROLLAGRAM_TEST_OUTPUT_DIR;
}

// The accent-coloured pixels of `image`: the frame around a region being captured.
int framePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qRed(p) > 200 && qGreen(p) < 150 && qBlue(p) < 150) ++count;
    }
  }
  return count;
}

// The scrolling flow with auto-scroll over a GTK text view: the frame around the region is on the
// screen while the capture runs, yet the result is row-exact against the same view made tall
// enough (on the tall second output) for the whole document, and the wheel reaches the view
// through the frame's window.
TEST_F(WaylandTray, ScrollingCaptureShowsTheFrameButKeepsItOutOfTheFrames) {
  ASSERT_NO_FATAL_FAILURE(startApp());
  QString document;
  const char* words[] = {"scroll", "capture", "frame", "pixel", "row", "stitch", "window", "output", "damage"};
  for (int i = 1; i <= 70; ++i) {
    QString line = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
    for (int w = 0; w < 2 + (i * 7) % 11; ++w) line += QLatin1Char(' ') + QLatin1String(words[(i * 5 + w * 3) % 9]);
    document += line + QLatin1Char('\n');
  }
  ASSERT_TRUE(sway().command(QStringLiteral("workspace 2")));
  qint64 tallPid = 0;
  const std::optional<QRect> tallWindow = textWindow(document, &tallPid);
  ASSERT_TRUE(tallWindow);
  const QImage tallShot = sway().grimSettled(*tallWindow, 300);
  ASSERT_TRUE(sway().command(QStringLiteral("workspace 1")));
  qint64 smallPid = 0;
  std::optional<QRect> smallWindow = textWindow(document, &smallPid);
  ASSERT_TRUE(smallWindow);
  // Floating where it is, so the result window, tiled beside it later, leaves it as it is.
  ASSERT_TRUE(sway().command(QStringLiteral("[pid=%1] floating enable, resize set %2 %3, move absolute position %4 %5")
                                 .arg(smallPid)
                                 .arg(smallWindow->width())
                                 .arg(smallWindow->height())
                                 .arg(smallWindow->x())
                                 .arg(smallWindow->y())));
  smallWindow = sway().waitForWindow(smallPid);
  ASSERT_TRUE(smallWindow);
  const QImage smallShot = sway().grimSettled(*smallWindow, 300);
  const std::optional<support::FilledArea> smallText = support::fillFromMiddle(smallShot, 0xffffffffu);
  const std::optional<support::FilledArea> tallText = support::fillFromMiddle(tallShot, 0xffffffffu);
  ASSERT_TRUE(smallText && tallText);
  ASSERT_EQ(smallText->box.topLeft(), tallText->box.topLeft());
  // Narrower than the screen, so the preview window finds a corner outside the region.
  QRect region = smallText->box.translated(smallWindow->topLeft()).adjusted(8, 8, -8, -8);
  region.setWidth(700);
  const QRect inTall = region.translated(-smallWindow->topLeft());
  const QImage truth =
      tallShot.copy(QRect(inTall.x(), inTall.y(), inTall.width(), tallText->box.bottom() - inTall.y() - 8))
          .convertToFormat(QImage::Format_RGB32);
  ASSERT_LT(region.height() * 2, truth.height()) << "the document must be taller than the view";
  const QImage before = sway().grim(region);

  ASSERT_EQ(runSecond({QStringLiteral("scrolling")}), 0);
  ASSERT_TRUE(waitForOutput("[rollagram] toggleCapture: state=idle")) << output_.toStdString();
  ASSERT_TRUE(waitForAppWindow(QStringLiteral("rollagram overlay"))) << output_.toStdString();
  settle(500);
  pointer_->drag(region.topLeft(), region.topLeft() + QPoint(region.width(), region.height()));
  settle(300);
  ASSERT_TRUE(key({QStringLiteral("a")}));
  ASSERT_TRUE(waitForOutput("[rollagram] autoScroll = ON")) << output_.toStdString();
  ASSERT_TRUE(key({QStringLiteral("-k"), QStringLiteral("Return")}));
  ASSERT_TRUE(waitForOutput("Stream started")) << output_.toStdString();

  // While it runs: the frame is on the screen just outside the region.
  const QRect ring = region.adjusted(-4, -4, 4, 4);
  QImage during;
  const bool frameSeen = testing::waitForCondition(
      [&] {
        during = sway().grim(QRect(0, 0, 1280, 800));
        const int inRegion = framePixels(during.copy(region));
        return framePixels(during.copy(ring)) - inRegion > 100 && inRegion == 0;
      },
      20000, 100);
  during.save(outputDir() + QStringLiteral("/scrolling-frame.png"));
  EXPECT_TRUE(frameSeen)
      << "no frame around the region, or ours inside it; the screen is in " ROLLAGRAM_TEST_OUTPUT_DIR;
  // sway has a layer above the windows for it: the frame is no window of ours.
  for (const SwayWindow& window : appWindows()) {
    EXPECT_FALSE(window.rect.width() <= 8 || window.rect.height() <= 8)
        << "a frame strip is a window: " << window.title.toStdString();
  }

  ASSERT_TRUE(waitForOutput("[rollagram] onStitchComplete fired (auto-stop)", 240000)) << output_.toStdString();
  const auto resultWindow = waitForAppWindow(QStringLiteral("rollagram"), 20000, true);
  ASSERT_TRUE(resultWindow) << output_.toStdString();
  // Where the view ended is where the result must end: read as it was captured, with the focus.
  ASSERT_TRUE(sway().command(QStringLiteral("[pid=%1] focus").arg(smallPid)));
  const QImage endView = sway().grimSettled(region, 300);
  EXPECT_FALSE(endView == before) << "the wheel did not reach the view through the frame";
  ASSERT_TRUE(sway().command(QStringLiteral("[con_id=%1] focus").arg(resultWindow->id)));
  settle(800);
  ASSERT_TRUE(key({QStringLiteral("-M"), QStringLiteral("ctrl"), QStringLiteral("c"), QStringLiteral("-m"),
                   QStringLiteral("ctrl")}));
  ASSERT_TRUE(waitForOutput("[rollagram] clipboard: ")) << output_.toStdString();
  const QImage result = clipboardImage();
  ASSERT_FALSE(result.isNull());
  const std::vector<int> end = support::findInTruth(endView, truth, 0, 0, truth.width(), 2);
  if (end.size() != 1) {
    endView.save(outputDir() + QStringLiteral("/scrolling-end-view.png"));
    truth.save(outputDir() + QStringLiteral("/scrolling-truth.png"));
    result.save(outputDir() + QStringLiteral("/scrolling-result.png"));
  }
  ASSERT_EQ(end.size(), 1u) << "the view's end is not (once) in the truth; both in " ROLLAGRAM_TEST_OUTPUT_DIR << "\n"
                            << output_.toStdString();
  const QImage expected = truth.copy(0, 0, truth.width(), end.front() + region.height());
  const support::RowComparison comparison = support::compareRows(result, expected);
  if (!comparison.exact()) {
    result.save(outputDir() + QStringLiteral("/scrolling-result.png"));
    expected.save(outputDir() + QStringLiteral("/scrolling-expected.png"));
  }
  EXPECT_TRUE(comparison.exact()) << comparison.describe();
}

TEST_F(WaylandTray, OcrOfARegionReadsTheWindowsText) {
  const std::optional<QRect> window = textWindow(QStringLiteral("Rolling screenshots\nare stitched row by row\n"));
  ASSERT_TRUE(window);
  sway().grimSettled(*window, 300);
  QString out;
  const QRect region(window->x(), window->y(), window->width(), 120);
  ASSERT_EQ(
      runSecond(
          {QStringLiteral("ocr"), QStringLiteral("--region"),
           QStringLiteral("%1,%2,%3,%4").arg(region.x()).arg(region.y()).arg(region.width()).arg(region.height())},
          &out),
      0);
  EXPECT_EQ(out, QStringLiteral("Rolling screenshots\nare stitched row by row\n"));
}

}  // namespace
}  // namespace rollagram
