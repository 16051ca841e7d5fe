#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <mutex>

#include "core/manual_scheduler.h"
#include "platform/factory.h"
#include "platform/wayland/gnome/mutter_input_injector.h"
#include "support/mutter_session.h"
#include "support/real_corpus.h"
#include "support/row_comparison.h"
#include "support/sway_session.h"

// The Wayland backend's GNOME service set against a real headless mutter. The truth is a picture
// of our own making shown 1:1 by an image viewer (imv), and zenity's text view scrolled by the
// injected input.

namespace rollagram::platform {
namespace {

using testing::MutterTest;

// A picture in which every region is different: coloured blocks, stripes and noise.
QImage testPicture(QSize size) {
  QImage picture(size, QImage::Format_RGB32);
  QRandomGenerator random(20);
  for (int y = 0; y < size.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const int block = (x / 40 + y / 40) % 7;
      row[x] = qRgb((x * 3 + block * 30) & 0xff, (y * 5 + block * 50) & 0xff, (random.generate() & 0x3f) + block * 20);
    }
  }
  return picture;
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

// The largest difference of one colour channel between two images of one size; 256 when the
// sizes differ.
int largestChannelDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 256;
  int largest = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      largest = std::max(
          {largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
    }
  }
  return largest;
}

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

class GnomePlatformTest : public MutterTest {
 protected:
  void SetUp() override {
    MutterTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string error;
    platform_ = createPlatform(scheduler_, "wayland", &error);
    ASSERT_TRUE(platform_) << error;
  }
  void TearDown() override {
    platform_.reset();
    MutterTest::TearDown();
  }

  // Grabs until two grabs 150 ms apart are equal (a window drawn in full).
  QImage grabSettled(QRect region, int timeoutMs = 10000) {
    QImage last;
    for (int waited = 0; waited < timeoutMs; waited += 150) {
      const GrabResult grab = platform_->screenGrabber().grabRegion(region);
      if (grab.ok() && grab.image == last) return last;
      last = grab.ok() ? grab.image : QImage();
      QThread::msleep(150);
    }
    return {};
  }

  // Shows `picture` in imv (full-screen, unscaled, on black); where the screen shows it exactly.
  // imv centres it in the window it has at first and again once it is full-screen, so the place
  // is searched for until it stays.
  std::optional<QPoint> showPicture(const QImage& picture) {
    const QString path = dir_.filePath(QStringLiteral("picture.png"));
    if (!picture.save(path)) return std::nullopt;
    mutter().launch(QStringLiteral("imv-wayland"), {QStringLiteral("-f"), QStringLiteral("-s"), QStringLiteral("none"),
                                                    QStringLiteral("-b"), QStringLiteral("000000"), path});
    const QRect monitor(0, 0, 1280, 2400);
    std::optional<QPoint> found;
    QImage screen;
    testing::waitForCondition(
        [&] {
          const GrabResult grab = platform_->screenGrabber().grabRegion(monitor);
          if (!grab.ok()) return false;
          screen = grab.image.convertToFormat(QImage::Format_RGB32);
          const std::optional<QPoint> before = found;
          found = findPicture(screen, picture);
          return found && found == before;
        },
        15000, 500);
    if (!found) {
      QDir().mkpath(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR));
      screen.save(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR "/imv-screen.png"));
      picture.save(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR "/imv-picture.png"));
    }
    return found;
  }

  // zenity's text view of numbered lines on the primary monitor; its text area on the screen.
  QRect showLines(int lines = 300) {
    const QString file = writeLines(dir_, lines);
    QProcessEnvironment env;
    env.insert(QStringLiteral("GTK_OVERLAY_SCROLLING"), QStringLiteral("0"));
    mutter().launch(QStringLiteral("zenity"),
                    {QStringLiteral("--text-info"), QStringLiteral("--title=lines"), QStringLiteral("--width=700"),
                     QStringLiteral("--height=600"), QStringLiteral("--filename=") + file},
                    env);
    const QRect screen(0, 0, 1280, 2400);
    std::optional<support::FilledArea> text;
    testing::waitForCondition(
        [&] {
          const QImage shot = grabSettled(screen, 3000);
          text = shot.isNull() ? std::nullopt : support::largeAreaInMiddleColumn(shot, 0xffffffffu, QSize(300, 300));
          return text.has_value();
        },
        20000, 200);
    if (!text) {
      QDir().mkpath(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR));
      grabSettled(screen, 3000).save(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR "/zenity-screen.png"));
      ADD_FAILURE() << "zenity's text view did not show; the screen is in " ROLLAGRAM_TEST_OUTPUT_DIR;
      return {};
    }
    return text->box;
  }

  core::ManualScheduler scheduler_;
  std::unique_ptr<Platform> platform_;
  QTemporaryDir dir_;
};

TEST_F(GnomePlatformTest, NamesItselfTheMonitorsAndWhatIsMissing) {
  EXPECT_EQ(platform_->name(), QStringLiteral("wayland"));
  const std::vector<DisplayInfo> displays = platform_->windowSystem().displays();
  ASSERT_EQ(displays.size(), 2u);
  EXPECT_EQ(displays[0].frame, QRect(0, 0, 1280, 2400));
  EXPECT_TRUE(displays[0].isPrimary);
  EXPECT_EQ(displays[1].frame, QRect(1280, 0, 1280, 800));
  EXPECT_EQ(platform_->windowSystem().screenSize(), QSize(2560, 2400));
  EXPECT_EQ(platform_->windowSystem().scaleFactor(), 1.0);
  EXPECT_TRUE(platform_->permissions().canCaptureScreen());
  EXPECT_TRUE(platform_->permissions().canInjectInput());

  // What bare mutter cannot give is said in one line each, and asking for it fails cleanly.
  const QStringList lines = platform_->permissions().missingDescription().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith(QLatin1String("No window list"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith(QLatin1String("Global hotkeys are not available"))) << lines[1].toStdString();
  EXPECT_TRUE(platform_->windowSystem().windows(false).empty());
  EXPECT_EQ(platform_->hotkeyService().registerHotkey(18, carbon::kCommand | carbon::kShift, 7).status,
            HotkeyService::kUnavailable);
  EXPECT_EQ(platform_->screenGrabber().grabWindow(1).error->kind, PlatformError::Kind::noWindow);
  EXPECT_FALSE(platform_->createScrollListener()->start([](const ScrollEvent&) {}));
}

TEST_F(GnomePlatformTest, RegionGrabsEqualAPictureShownByAnImageViewer) {
  if (QStandardPaths::findExecutable(QStringLiteral("imv-wayland")).isEmpty()) GTEST_SKIP() << "imv is not installed";
  const QImage picture = testPicture(QSize(1000, 600));
  const std::optional<QPoint> at = showPicture(picture);
  ASSERT_TRUE(at) << "the screen never showed the picture exactly; both are in " ROLLAGRAM_TEST_OUTPUT_DIR;
  struct Case {
    const char* what;
    QRect inPicture;
  };
  const Case cases[] = {
      {"odd place and size", QRect(37, 53, 401, 307)},
      {"one pixel", QRect(640, 21, 1, 1)},
      {"bottom right corner", QRect(900, 500, 100, 100)},
      {"the whole picture", QRect(0, 0, 1000, 600)},
  };
  for (const Case& c : cases) {
    const GrabResult grab = platform_->screenGrabber().grabRegion(c.inPicture.translated(*at));
    ASSERT_TRUE(grab.ok()) << c.what << ": " << (grab.error ? grab.error->message.toStdString() : "");
    EXPECT_EQ(grab.image.format(), QImage::Format_ARGB32_Premultiplied) << c.what;
    EXPECT_EQ(grab.image.convertToFormat(QImage::Format_RGB32), picture.copy(c.inPicture)) << c.what;
  }

  // Off the screen is black; a region across both monitors is what each shows of it.
  const GrabResult above = platform_->screenGrabber().grabRegion(QRect(at->x() + 10, -40, 120, 100));
  ASSERT_TRUE(above.ok());
  EXPECT_EQ(above.image.pixel(10, 10), 0xff000000u);
  EXPECT_EQ(above.image.copy(0, 40, 120, 60),
            platform_->screenGrabber().grabRegion(QRect(at->x() + 10, 0, 120, 60)).image);
  const GrabResult across = platform_->screenGrabber().grabRegion(QRect(1200, 300, 200, 100));
  ASSERT_TRUE(across.ok()) << across.error->message.toStdString();
  EXPECT_EQ(across.image.copy(0, 0, 80, 100), platform_->screenGrabber().grabRegion(QRect(1200, 300, 80, 100)).image);
  // The second monitor shows mutter's own background, dithered afresh at each paint: alike to a
  // level or two, not exactly.
  const QImage right = platform_->screenGrabber().grabRegion(QRect(1280, 300, 120, 100)).image;
  EXPECT_LE(largestChannelDifference(across.image.copy(80, 0, 120, 100), right), 2);
  EXPECT_NE(across.image.pixel(100, 50), 0xff000000u) << "the second monitor's part is missing";

  const GrabResult off = platform_->screenGrabber().grabRegion(QRect(3000, 0, 50, 50));
  EXPECT_FALSE(off.ok());
  ASSERT_TRUE(off.error);
}

// Frames of a changing region arrive with the region's pixels; an unchanged region sends nothing;
// a wheel step and Page Down scroll zenity's text view.
TEST_F(GnomePlatformTest, StreamDeliversChangesOnlyAndWheelAndKeysScroll) {
  // mutter gives no keys to a window that had the focus before our keyboard came: the input
  // session is opened before the viewer starts (on a desktop the viewer is focused again later).
  auto* injector = dynamic_cast<wayland::MutterInputInjector*>(&platform_->inputInjector());
  ASSERT_NE(injector, nullptr);
  ASSERT_TRUE(injector->openSession());
  const QRect text = showLines();
  ASSERT_FALSE(text.isEmpty());
  const QRect region = text.adjusted(10, 10, -10, -10);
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
  ASSERT_TRUE(testing::waitForCondition([&] { return count() >= 1; }, 5000)) << "no first frame";
  EXPECT_EQ(last(), grabSettled(region).convertToFormat(QImage::Format_RGB32));
  QThread::msleep(500);
  EXPECT_EQ(count(), 1u) << "nothing changed, yet frames came";

  // The view moved down when rows shown lower in `before` are now at the top of the last frame.
  auto scrolledDown = [&](const QImage& before) {
    const QImage now = last();
    const std::vector<int> at = support::findInTruth(now.copy(0, 0, now.width(), 40), before, 0, 0, before.width(), 2);
    return at.size() == 1 && at.front() > 0;
  };

  // Three wheel clicks down scroll the view: a new frame shows the new rows, and the last frame is
  // what the screen shows once the view is still.
  const QImage top = last();
  ASSERT_TRUE(platform_->inputInjector().postWheel(region.center(), -300));
  ASSERT_TRUE(testing::waitForCondition([&] { return count() >= 2 && scrolledDown(top); }, 5000))
      << "the wheel did not scroll down";
  const QImage settled = grabSettled(region).convertToFormat(QImage::Format_RGB32);
  ASSERT_TRUE(testing::waitForCondition([&] { return last() == settled; }, 3000))
      << "the last frame is not what is shown";

  // Page Down moves the text view's hidden caret a page down from the top, where it stayed: the
  // view follows once the caret leaves it.
  const size_t frameCount = count();
  for (int press = 0; press < 3; ++press) {
    ASSERT_TRUE(platform_->inputInjector().postKey(keycode::kPageDown, true));
    ASSERT_TRUE(platform_->inputInjector().postKey(keycode::kPageDown, false));
  }
  const bool paged = testing::waitForCondition([&] { return count() > frameCount && last() != settled; }, 5000);
  if (!paged) {
    QDir().mkpath(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR));
    grabSettled(QRect(0, 0, 1280, 800)).save(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR "/page-down.png"));
  }
  ASSERT_TRUE(paged) << "Page Down did not scroll; the screen is in " ROLLAGRAM_TEST_OUTPUT_DIR;
  stream->stop();
  EXPECT_FALSE(stream->isRunning());
  EXPECT_FALSE(platform_->inputInjector().postKey(9999, true)) << "a key with no keysym";
}

}  // namespace
}  // namespace rollagram::platform
