#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <mutex>

#include "core/manual_scheduler.h"
#include "platform/factory.h"
#include "support/sway_session.h"

// The Wayland backend's wlroots service set against a real headless sway; the truth is read by
// grim (another wlr-screencopy client) and by sway's own IPC.

namespace rollagram::platform {
namespace {

using testing::SwaySession;
using testing::SwayTest;

// A long text file of numbered lines, so every scroll position shows different rows.
QString writeLines(const QTemporaryDir& dir, int lines) {
  const QString path = dir.filePath(QStringLiteral("lines.txt"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  for (int i = 1; i <= lines; ++i) {
    file.write(QStringLiteral("%1 the quick brown fox %2 jumps over the lazy dog\n")
                   .arg(i, 3, 10, QLatin1Char('0'))
                   .arg(QString(i % 17 + 1, QLatin1Char('#')))
                   .toUtf8());
  }
  return path;
}

class WaylandPlatformTest : public SwayTest {
 protected:
  void SetUp() override {
    SwayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string error;
    platform_ = createPlatform(scheduler_, "wayland", &error);
    ASSERT_TRUE(platform_) << error;
  }
  void TearDown() override {
    platform_.reset();
    SwayTest::TearDown();
  }

  // A GTK text viewer (zenity) on workspace 1 showing the numbered lines; its window rectangle.
  QRect showLines(int lines = 300) {
    const QString file = writeLines(dir_, lines);
    sway().command(QStringLiteral("workspace 1"));
    QProcessEnvironment env;
    env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    env.insert(QStringLiteral("GTK_OVERLAY_SCROLLING"), QStringLiteral("0"));
    QProcess* viewer = sway().launch(
        QStringLiteral("zenity"),
        {QStringLiteral("--text-info"), QStringLiteral("--title=lines"), QStringLiteral("--filename=") + file}, env);
    pid_ = viewer->processId();
    const std::optional<QRect> window = sway().waitForWindow(pid_);
    if (!window) {
      ADD_FAILURE() << "zenity showed no window";
      return {};
    }
    sway().grimSettled(*window);
    return *window;
  }

  core::ManualScheduler scheduler_;
  std::unique_ptr<Platform> platform_;
  QTemporaryDir dir_;
  qint64 pid_ = 0;
};

TEST_F(WaylandPlatformTest, NamesItselfAndTheScreen) {
  EXPECT_EQ(platform_->name(), QStringLiteral("wayland"));
  const std::vector<DisplayInfo> displays = platform_->windowSystem().displays();
  ASSERT_EQ(displays.size(), 2u);
  EXPECT_EQ(displays[0].name, QStringLiteral("HEADLESS-1"));
  EXPECT_EQ(displays[0].frame, QRect(0, 0, 1280, 800));
  EXPECT_TRUE(displays[0].isPrimary);
  EXPECT_EQ(displays[1].frame, QRect(0, 800, 1280, 2400));
  EXPECT_EQ(platform_->windowSystem().screenSize(), QSize(1280, 3200));
  EXPECT_EQ(platform_->windowSystem().scaleFactor(), 1.0);
  EXPECT_TRUE(platform_->permissions().canCaptureScreen());
  EXPECT_TRUE(platform_->permissions().canInjectInput());
}

// What the backend cannot do is said in one line each, not left for the user to find out.
TEST_F(WaylandPlatformTest, NamesWhatIsMissingOneLineEach) {
  const QStringList lines = platform_->permissions().missingDescription().split(QLatin1Char('\n'));
  EXPECT_EQ(lines, QStringList{QStringLiteral("Scroll events of other applications cannot be observed on Wayland")});
  EXPECT_FALSE(platform_->permissions().canMonitorInput());
  EXPECT_FALSE(platform_->createScrollListener()->start([](const ScrollEvent&) {}));
}

// Global hotkeys are sway bindings: a key press anywhere reaches the registered id, and an
// unregistered combination is gone from sway again.
TEST_F(WaylandPlatformTest, HotkeysAreSwayBindings) {
  if (QStandardPaths::findExecutable(QStringLiteral("wtype")).isEmpty()) GTEST_SKIP() << "wtype is not installed";
  HotkeyService& hotkeys = platform_->hotkeyService();
  std::vector<std::uint32_t> pressed;
  hotkeys.setCallback([&](std::uint32_t id) { pressed.push_back(id); });
  constexpr std::uint32_t kKey1 = 18, kKeyW = 13;
  const HotkeyService::Result one = hotkeys.registerHotkey(kKey1, carbon::kCommand | carbon::kShift, 7);
  ASSERT_TRUE(one.ok()) << one.status;
  const HotkeyService::Result w = hotkeys.registerHotkey(kKeyW, carbon::kCommand | carbon::kShift, 9);
  ASSERT_TRUE(w.ok()) << w.status;
  EXPECT_EQ(hotkeys.registerHotkey(kKey1, carbon::kCommand | carbon::kShift, 8).status,
            HotkeyService::kAlreadyRegistered);
  EXPECT_EQ(hotkeys.registerHotkey(0xffff, 0, 8).status, HotkeyService::kNoSuchKey);

  auto press = [&](const char* key) {
    QProcess wtype;
    wtype.setProcessEnvironment(sway().environment());
    wtype.start(QStringLiteral("wtype"),
                {QStringLiteral("-M"), QStringLiteral("ctrl"), QStringLiteral("-M"), QStringLiteral("shift"),
                 QStringLiteral("-k"), QLatin1String(key), QStringLiteral("-m"), QStringLiteral("shift"),
                 QStringLiteral("-m"), QStringLiteral("ctrl")});
    wtype.waitForFinished(10000);
  };
  auto waitPressed = [&](std::size_t count) {
    return testing::waitForCondition(
        [&] {
          scheduler_.runPending();
          return pressed.size() >= count;
        },
        5000);
  };
  press("1");
  ASSERT_TRUE(waitPressed(1)) << "Ctrl+Shift+1 did not reach us";
  press("w");
  ASSERT_TRUE(waitPressed(2)) << "Ctrl+Shift+W did not reach us";
  EXPECT_EQ(pressed, (std::vector<std::uint32_t>{7, 9}));

  hotkeys.unregisterHotkey(one.handle);
  press("1");
  press("w");
  ASSERT_TRUE(waitPressed(3));
  EXPECT_EQ(pressed, (std::vector<std::uint32_t>{7, 9, 9})) << "the removed binding still fired";
  hotkeys.unregisterHotkey(w.handle);
}

TEST_F(WaylandPlatformTest, RegionGrabsEqualWhatGrimReads) {
  const QRect window = showLines();
  ASSERT_FALSE(window.isEmpty());
  struct Case {
    const char* what;
    QRect region;
  };
  const Case cases[] = {
      {"whole first output", QRect(0, 0, 1280, 800)},
      {"odd place and size", QRect(37, 53, 401, 307)},
      {"one pixel", QRect(640, 21, 1, 1)},
      {"across both outputs", QRect(100, 700, 300, 200)},
  };
  for (const Case& c : cases) {
    const GrabResult grab = platform_->screenGrabber().grabRegion(c.region);
    ASSERT_TRUE(grab.ok()) << c.what << ": " << (grab.error ? grab.error->message.toStdString() : "");
    EXPECT_EQ(grab.image.format(), QImage::Format_ARGB32_Premultiplied) << c.what;
    EXPECT_EQ(grab.image.convertToFormat(QImage::Format_RGB32), sway().grim(c.region)) << c.what;
  }
}

TEST_F(WaylandPlatformTest, RegionOffTheScreenIsBlackThereAndFailsWhollyOff) {
  showLines();
  const QRect region(1200, -40, 120, 100);  // 80 columns and 60 rows on the screen
  const GrabResult grab = platform_->screenGrabber().grabRegion(region);
  ASSERT_TRUE(grab.ok());
  ASSERT_EQ(grab.image.size(), region.size());
  EXPECT_EQ(grab.image.pixel(110, 10), 0xff000000u);
  EXPECT_EQ(grab.image.pixel(10, 10), 0xff000000u);
  EXPECT_EQ(grab.image.copy(0, 40, 80, 60).convertToFormat(QImage::Format_RGB32), sway().grim(QRect(1200, 0, 80, 60)));

  const GrabResult off = platform_->screenGrabber().grabRegion(QRect(2000, 0, 50, 50));
  EXPECT_FALSE(off.ok());
  ASSERT_TRUE(off.error);
}

TEST_F(WaylandPlatformTest, WindowListComesFromSwayWithPidsAndPlaces) {
  const QRect window = showLines();
  ASSERT_FALSE(window.isEmpty());
  const std::vector<WindowInfo> windows = platform_->windowSystem().windows(true);
  const auto it = std::find_if(windows.begin(), windows.end(), [&](const WindowInfo& w) { return w.pid == pid_; });
  ASSERT_NE(it, windows.end());
  EXPECT_EQ(it->bounds, window);
  EXPECT_EQ(it->title, QStringLiteral("lines"));
  EXPECT_EQ(it->identifier, QStringLiteral("zenity"));
  EXPECT_EQ(it->ownerName, QStringLiteral("zenity"));
  EXPECT_TRUE(it->isOnScreen);
  EXPECT_EQ(windows.front().id, it->id) << "the newest window has the focus and comes first";
  EXPECT_EQ(platform_->windowSystem().focusedWindow(), it->id);

  // A window grab is what the window covers on the screen.
  const GrabResult grab = platform_->screenGrabber().grabWindow(it->id);
  ASSERT_TRUE(grab.ok());
  EXPECT_EQ(grab.image.convertToFormat(QImage::Format_RGB32), sway().grim(window));
  EXPECT_EQ(platform_->screenGrabber().grabWindow(0x7fffffff).error->kind, PlatformError::Kind::noWindow);
}

// A picture on the overlay layer shows exactly at its pixels above the windows, takes neither the
// focus nor the wheel, and comes and goes with setVisible.
TEST_F(WaylandPlatformTest, OverlayPicturesLieAboveWindowsAtTheirPixelsAndLetTheWheelThrough) {
  const QRect window = showLines();
  ASSERT_FALSE(window.isEmpty());
  const std::optional<WindowId> focused = platform_->windowSystem().focusedWindow();
  const QRect at(window.x() + 40, window.y() + 100, 300, 40);
  QImage picture(at.size(), QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, (x / 7 + y / 5) % 2 ? 0xffd02020u : 0xff2040c0u);
  }
  const QImage expected = picture.convertToFormat(QImage::Format_RGB32);
  const QImage under = sway().grimSettled(at);
  std::unique_ptr<OverlayPicture> shown = platform_->windowSystem().showOverlayPicture(at, picture);
  ASSERT_TRUE(shown) << "sway offers the layer shell";
  EXPECT_EQ(sway().grimSettled(at), expected);
  EXPECT_EQ(platform_->windowSystem().focusedWindow(), focused);

  // The wheel turned over the picture scrolls the view below it.
  const QRect below(window.x() + 20, at.bottom() + 10, 400, 200);
  const QImage before = sway().grimSettled(below);
  ASSERT_TRUE(platform_->inputInjector().postWheel(at.center(), -300));
  EXPECT_TRUE(testing::waitForCondition([&] { return sway().grim(below) != before; }, 5000))
      << "the picture took the wheel";
  EXPECT_EQ(sway().grimSettled(at), expected);

  shown->setVisible(false);
  EXPECT_NE(sway().grimSettled(at), expected);
  shown->setVisible(true);
  EXPECT_EQ(sway().grimSettled(at), expected);
  shown.reset();
  EXPECT_NE(sway().grimSettled(at), expected);
  EXPECT_NE(under, expected);

  // Only where the compositor can show it as asked: on a monitor, the picture's own size.
  EXPECT_FALSE(
      platform_->windowSystem().showOverlayPicture(QRect(1200, 10, 200, 10), QImage(200, 10, QImage::Format_ARGB32)));
  EXPECT_FALSE(platform_->windowSystem().showOverlayPicture(at, picture.scaled(10, 10)));
}

// Frames of a changing region arrive with the region's pixels; an unchanged region sends nothing.
TEST_F(WaylandPlatformTest, StreamDeliversChangesOnlyAndWheelAndKeysScroll) {
  const QRect window = showLines();
  ASSERT_FALSE(window.isEmpty());
  const QRect region(window.x() + 20, window.y() + 20, 500, 300);
  std::mutex mutex;
  std::vector<QImage> frames;
  std::unique_ptr<FrameStream> stream = platform_->createFrameStream();
  const auto error = stream->start(
      region, 30,
      [&](const QImage& frame, double) {
        std::lock_guard lock(mutex);
        frames.push_back(frame);
      },
      [](const PlatformError& e) { ADD_FAILURE() << e.message.toStdString(); });
  ASSERT_FALSE(error) << error->message.toStdString();
  auto count = [&] {
    std::lock_guard lock(mutex);
    return frames.size();
  };
  auto last = [&] {
    std::lock_guard lock(mutex);
    return frames.back().convertToFormat(QImage::Format_RGB32);
  };
  ASSERT_TRUE(testing::waitForCondition([&] { return count() >= 1; }, 5000));
  EXPECT_EQ(last(), sway().grim(region));
  QThread::msleep(400);
  EXPECT_EQ(count(), 1u) << "nothing changed, yet frames came";

  // Three wheel clicks down scroll the view: a new frame shows the new rows.
  const QImage before = last();
  ASSERT_TRUE(platform_->inputInjector().postWheel(region.center(), -300));
  ASSERT_TRUE(testing::waitForCondition([&] { return count() >= 2 && last() != before; }, 5000))
      << "the wheel did not scroll";
  const QImage settled = sway().grimSettled(region);
  ASSERT_TRUE(testing::waitForCondition([&] { return last() == settled; }, 3000))
      << "the last frame is not what is shown";

  // Page Down scrolls by about a page.
  const size_t frameCount = count();
  ASSERT_TRUE(platform_->inputInjector().postKey(keycode::kPageDown, true));
  ASSERT_TRUE(platform_->inputInjector().postKey(keycode::kPageDown, false));
  ASSERT_TRUE(testing::waitForCondition([&] { return count() > frameCount && last() != settled; }, 5000))
      << "Page Down did not scroll";
  stream->stop();
  EXPECT_FALSE(stream->isRunning());
  EXPECT_FALSE(platform_->inputInjector().postKey(9999, true)) << "a key with no evdev code";
}

}  // namespace
}  // namespace rollagram::platform
