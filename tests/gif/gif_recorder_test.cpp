#include "gif/gif_recorder.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFileInfo>
#include <numeric>

#include "core/manual_scheduler.h"
#include "gif/gif_encoder.h"
#include "gif/gif_reader.h"
#include "gif/temp_dir_env.h"
#include "platform/fake/fake_platform.h"

namespace rollagram::gif {
namespace {

using platform::PlatformError;
using testing::readGIF;
using testing::TempDirEnv;

constexpr double kTick = 1.0 / GIFRecorder::fps;

// A document whose rows all differ, so every scroll step changes the picture.
QImage stripedDocument(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < height; ++y) {
    const QRgb colour = (y / 6) % 2 ? qRgb(250, 250, 250) : qRgb((y * 7) & 0xff, (y * 3) & 0xff, 90);
    std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)), width, colour);
  }
  return image;
}

struct RecorderTest : ::testing::Test {
  TempDirEnv tmp;
  core::ManualScheduler scheduler;
  platform::fake::FakePlatform platform{scheduler};
  platform::fake::FakeDesktop& desktop = platform.desktop();
  std::unique_ptr<GIFRecorder> recorder = std::make_unique<GIFRecorder>(
      platform, scheduler, capture::DebugLogFile(tmp.filePath(".debug.log").toStdString()));
  platform::WindowId window{};
  std::vector<std::optional<QString>> completions;
  std::vector<int> counts;
  int offset = 0;

  RecorderTest() {
    platform::fake::WindowSpec spec;
    spec.bounds = QRect(0, 0, 1920, 1080);
    platform::fake::ScrollableContent content;
    content.content = stripedDocument(1920, 20000);
    spec.scrollable = content;
    window = desktop.addWindow(spec);
    recorder->setOnFrameCount([this](int count) { counts.push_back(count); });
  }

  void start(QRectF region = QRectF(0, 0, 1920, 1080)) {
    recorder->start(region, [this](std::optional<QString> path) {
      EXPECT_TRUE(scheduler.isMainThread());
      completions.push_back(path);
    });
  }
  // The picture changes, then one stream period passes.
  void scrollTicks(int count) {
    for (int i = 0; i < count; ++i) {
      desktop.setScrollOffset(window, offset += 5);
      scheduler.advance(kTick);
    }
  }
  // Every GIF in the temporary folder, each recording's in its own folder there.
  QStringList gifFiles() const {
    QStringList files;
    QDirIterator it(tmp.path(), {"*.gif"}, QDir::Files | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    return files;
  }
};

TEST_F(RecorderTest, RecordingDecodesToTheStoredFramesScaledToAtMost480) {
  struct Case {
    QRectF region;
    QSize expected;
  };
  for (const Case& c :
       {Case{QRectF(0, 0, 1920, 1080), QSize(480, 270)}, Case{QRectF(100, 200, 400, 300), QSize(400, 300)}}) {
    SCOPED_TRACE(c.expected.width());
    completions.clear();
    recorder = std::make_unique<GIFRecorder>(platform, scheduler,
                                             capture::DebugLogFile(tmp.filePath(".debug.log").toStdString()));
    start(c.region);
    EXPECT_EQ(recorder->startWallTime(), scheduler.now());
    scheduler.runPending();
    scrollTicks(9);
    ASSERT_EQ(recorder->frames().size(), 10u);
    for (const QImage& frame : recorder->frames()) EXPECT_EQ(frame.size(), c.expected);
    scheduler.advance(0.5);  // the last picture stays on screen until the stop
    recorder->stop();
    scheduler.runPending();
    ASSERT_EQ(completions.size(), 1u);
    ASSERT_TRUE(completions[0]);
    // In the recording's own folder inside the temporary folder.
    EXPECT_EQ(QFileInfo(QFileInfo(*completions[0]).absolutePath()).absolutePath(),
              QFileInfo(tmp.path()).absoluteFilePath());
    const auto gif = readGIF(*completions[0]);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->screen, c.expected);
    EXPECT_EQ(gif->loopCount, 0);
    EXPECT_EQ(gif->shown.size(), 10u);
    EXPECT_EQ(gif->delays, (std::vector<int>{7, 6, 7, 7, 6, 7, 7, 6, 7, 50}));
    EXPECT_FALSE(desktop.streams().back().running);
    QFile::remove(*completions[0]);
  }
}

// The stream sends only changes: each picture is shown until the next change came, the last
// until the stop, so the GIF plays exactly as long as the recording took.
TEST_F(RecorderTest, FramesLastUntilTheNextChangeAndTheGifAsLongAsTheRecording) {
  start(QRectF(0, 0, 400, 300));
  // The first picture arrives as the stream starts; a change shows at the stream's next tick
  // (every 1/15 s): changes at 0.25, 1.7167 and 1.7833 s arrive at 0.2667, 1.7333 and 1.8 s.
  scheduler.advance(0.25);
  scrollTicks(1);
  scheduler.advance(1.4);
  scrollTicks(2);
  scheduler.advance(3.0);
  recorder->stop();  // at 4.85 s
  scheduler.runPending();
  ASSERT_EQ(completions.size(), 1u);
  ASSERT_TRUE(completions[0]);
  const auto gif = readGIF(*completions[0]);
  ASSERT_TRUE(gif);
  ASSERT_EQ(gif->shown.size(), 4u);
  EXPECT_EQ(gif->delays, (std::vector<int>{27, 146, 7, 305}));
  EXPECT_EQ(std::accumulate(gif->delays.begin(), gif->delays.end(), 0), 485);
}

TEST_F(RecorderTest, FrameCountIsReportedAfterEachStoredFrame) {
  start();
  scheduler.runPending();
  scrollTicks(3);
  scheduler.runPending();
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(RecorderTest, RepeatedStopsEncodeOnceAndLaterFramesAreIgnored) {
  start();
  scheduler.runPending();
  scrollTicks(4);
  recorder->stop();
  recorder->stop();
  scrollTicks(3);
  recorder->stop();
  scheduler.runPending();
  EXPECT_EQ(recorder->frames().size(), 5u);
  ASSERT_EQ(completions.size(), 1u);
  ASSERT_TRUE(completions[0]);
  EXPECT_EQ(gifFiles().size(), 1);
  EXPECT_EQ(readGIF(*completions[0])->shown.size(), 5u);
}

// 225 frames fit in 15 s at 15 fps; the frame due at 15.0 s is dropped and the recording ends.
TEST_F(RecorderTest, RecordingEndsAtFifteenSecondsWithoutTheFrameAtTheLimit) {
  start(QRectF(0, 0, 400, 300));
  scheduler.runPending();
  scrollTicks(224);
  EXPECT_EQ(recorder->frames().size(), 225u);
  EXPECT_TRUE(completions.empty());
  scrollTicks(1);
  scrollTicks(10);
  EXPECT_EQ(recorder->frames().size(), 225u);
  ASSERT_EQ(completions.size(), 1u);
  ASSERT_TRUE(completions[0]);
  EXPECT_EQ(readGIF(*completions[0])->shown.size(), 225u);
}

// The stream sends nothing while the picture stands still, so the limit cannot wait for a frame.
TEST_F(RecorderTest, StillPictureRecordingStillEndsAtTheLimit) {
  start(QRectF(0, 0, 400, 300));
  scheduler.advance(14.9);
  EXPECT_TRUE(completions.empty());
  scheduler.advance(0.2);
  ASSERT_EQ(completions.size(), 1u);
  ASSERT_TRUE(completions[0]);
  EXPECT_EQ(readGIF(*completions[0])->shown.size(), 1u);
  EXPECT_FALSE(desktop.streams().back().running);
}

TEST_F(RecorderTest, StreamStartFailureCompletesWithNoneOnce) {
  desktop.setNextStreamStartError(PlatformError{PlatformError::Kind::failed, "test", 7, "no stream"});
  start();
  EXPECT_TRUE(completions.empty());  // never synchronously
  scheduler.runPending();
  recorder->stop();
  scheduler.advance(20);
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_FALSE(completions[0]);
  EXPECT_TRUE(gifFiles().isEmpty());
}

TEST_F(RecorderTest, StreamErrorEncodesTheFramesSoFar) {
  start();
  scheduler.runPending();
  scrollTicks(5);
  desktop.failRunningStreams(PlatformError{PlatformError::Kind::failed, "test", 9, "lost"});
  scheduler.runPending();
  ASSERT_EQ(completions.size(), 1u);
  ASSERT_TRUE(completions[0]);
  EXPECT_EQ(readGIF(*completions[0])->shown.size(), 6u);
}

TEST_F(RecorderTest, StopBeforeAnyFrameCompletesWithNoneAndWritesNothing) {
  desktop.setStreamsPaused(true);
  start();
  scheduler.advance(1);
  recorder->stop();
  scheduler.runPending();
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_FALSE(completions[0]);
  EXPECT_TRUE(gifFiles().isEmpty());

  // Stopped before the stream had even started: no stream is started afterwards.
  completions.clear();
  const std::size_t streams = desktop.streams().size();
  start();
  recorder->stop();
  scheduler.advance(1);
  EXPECT_EQ(completions, (std::vector<std::optional<QString>>{std::nullopt}));
  EXPECT_EQ(desktop.streams().size(), streams);
}

TEST_F(RecorderTest, RecorderDestroyedWhileEncodingIsNotCalledBack) {
  scheduler.setBackgroundMode(core::ManualScheduler::BackgroundMode::deferred);
  start();
  scheduler.runPending();
  scrollTicks(3);
  recorder->stop();
  scheduler.runPending();
  ASSERT_EQ(scheduler.backgroundCount(), 1u);
  recorder.reset();
  scheduler.runBackground();
  scheduler.advance(1);
  EXPECT_TRUE(completions.empty());
}

TEST(ScaleDown, LongestSideBecomes480AndSmallFramesStayAsTheyAre) {
  struct Case {
    QSize in;
    QSize out;
  };
  const Case cases[] = {
      {{1920, 1080}, {480, 270}}, {{400, 300}, {400, 300}}, {{480, 480}, {480, 480}},
      {{537, 100}, {480, 89}},  // 537 × (480 ÷ 537) rounds down to 479 if the ratio is taken first
      {{300, 1200}, {120, 480}},
  };
  for (const Case& c : cases) {
    QImage frame(c.in, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(10, 120, 200));
    const QImage scaled = GIFRecorder::scaleDown(frame);
    EXPECT_EQ(scaled.size(), c.out) << c.in.width() << "x" << c.in.height();
    EXPECT_EQ(scaled.pixel(c.out.width() / 2, c.out.height() / 2), qRgb(10, 120, 200));
    if (c.in == c.out) {
      EXPECT_EQ(scaled.cacheKey(), frame.cacheKey());
    }
  }
  EXPECT_TRUE(GIFRecorder::scaleDown(QImage()).isNull());
  EXPECT_TRUE(GIFRecorder::scaleDown(QImage(4000, 2, QImage::Format_ARGB32_Premultiplied)).isNull());
}

}  // namespace
}  // namespace rollagram::gif
