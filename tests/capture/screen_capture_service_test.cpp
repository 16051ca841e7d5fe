#include "capture/screen_capture_service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include "capture/fake_world.h"
#include "core/log.h"
#include "support/text_language.h"

namespace rollagram::capture {
namespace {

using platform::DisplayInfo;
using platform::PlatformError;
using testing::FakeWorld;
using testing::rowAt;
using testing::scrollableWindow;

QStringList fileLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// The message part of each debug-log line ("[date] message").
QStringList messages(const QString& path) {
  QStringList result;
  for (const QString& line : fileLines(path)) result << line.section("] ", 1);
  return result;
}

struct ServiceTest : ::testing::Test {
  FakeWorld world;
  QTemporaryDir dir;
  QString logPath = dir.filePath("debug.log");
  ScreenCaptureService service{world.platform, world.scheduler, DebugLogFile(logPath.toStdString())};
  std::vector<QImage> frames;
  std::vector<double> times;
  std::vector<PlatformError> errors;

  std::optional<PlatformError> start(QRectF region, int fps = 5) {
    return service.startStream(
        region, fps,
        [this](const QImage& image, double time) {
          EXPECT_TRUE(world.scheduler.isMainThread());
          frames.push_back(image);
          times.push_back(time);
        },
        [this](const PlatformError& error) { errors.push_back(error); });
  }
};

TEST_F(ServiceTest, ScaleTwoGivesFramesOfTheRegionTimesTheScale) {
  world.desktop.setScreenSize(QSize(1920, 1080));
  world.desktop.setScaleFactor(2.0);  // 960×540 points
  core::Log::Capture log;
  ASSERT_FALSE(start(QRectF(100, 100, 400, 300)));
  EXPECT_EQ(service.outputSize(), QSize(800, 600));
  EXPECT_EQ(world.desktop.streams().back().region, QRect(200, 280, 800, 600));
  EXPECT_EQ(world.desktop.streams().back().fps, 5);
  world.scheduler.runPending();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].size(), QSize(800, 600));
  EXPECT_EQ(frames[0].format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(log.texts(core::Log::Sink::standardOutput),
            std::vector<std::string>{"[Capture] ✅ Stream started: 400×300pt @ 5fps"});
}

TEST_F(ServiceTest, DebugFileRecordsDisplaysPointerAndGeometry) {
  world.desktop.setPointer(QPoint(700, 500));
  ASSERT_FALSE(start(QRectF(10, 100, 400, 300)));
  EXPECT_EQ(messages(logPath), (QStringList{
                                   "displays: [\"1920x1080 id=1 frame=(0.0, 0.0, 1920.0, 1080.0)\"]",
                                   "selected display: 1920x1080, mouse at (700.0, 500.0)",
                                   "selected display: 1920x1080",
                                   "region(NS): (10.0, 100.0, 400.0, 300.0) → flipped(CG): (10.0, 680.0, 400.0, 300.0)",
                                   "output size: 400x300",
                               }));
  const QRegularExpression stamp(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000\] )");
  for (const QString& line : fileLines(logPath)) EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
  EXPECT_EQ(world.desktop.streams().back().region, QRect(10, 680, 400, 300));
}

TEST_F(ServiceTest, RegionsOnASecondMonitorAreCapturedWhereTheyAre) {
  // A 1080p monitor and, to its right, a taller one; the screen is 3200×1440.
  world.desktop.setDisplays(
      {DisplayInfo{1, "L", QRect(0, 0, 1920, 1080), true}, DisplayInfo{2, "R", QRect(1920, 0, 1280, 1440), false}});
  world.desktop.addWindow(scrollableWindow(QRect(2000, 1000, 600, 400), 5000));
  world.desktop.setPointer(QPoint(2100, 1200));
  // Bottom-left points: the window's top-left pixel row 1000 is 1440 − 1000 − 400 = 40 from the bottom.
  ASSERT_FALSE(start(QRectF(2000, 40, 600, 400)));
  EXPECT_EQ(world.desktop.streams().back().region, QRect(2000, 1000, 600, 400));
  world.scheduler.runPending();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(rowAt(frames[0], 5, 0), 0);
  EXPECT_EQ(rowAt(frames[0], 595, 399), 399);
  EXPECT_TRUE(messages(logPath).contains("selected display: 1280x1440, mouse at (2100.0, 1200.0)"));
}

TEST_F(ServiceTest, PointerOutsideEveryDisplayPicksTheFirstOfEqualLargestAreas) {
  world.desktop.setDisplays(
      {DisplayInfo{7, "A", QRect(0, 0, 1000, 800), true}, DisplayInfo{8, "B", QRect(1000, 0, 800, 1000), false}});
  world.desktop.setPointer(QPoint(5000, 5000));
  ASSERT_FALSE(start(QRectF(0, 0, 100, 100)));
  EXPECT_TRUE(messages(logPath).contains("selected display: 1000x800"));
}

TEST_F(ServiceTest, NoDisplayFailsWithTheServiceError) {
  const ::rollagram::test::ScopedTextLanguage chinese({"zh_CN"});
  world.desktop.setDisplays({});
  world.desktop.setScreenSize(QSize(1920, 1080));
  core::Log::Capture log;
  auto error = start(QRectF(0, 0, 100, 100));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, QStringLiteral("ScreenCaptureService"));
  EXPECT_EQ(error->code, -1);
  EXPECT_EQ(error->message, QStringLiteral("未找到显示器"));
  EXPECT_TRUE(log.texts(core::Log::Sink::standardOutput).empty());
  EXPECT_TRUE(world.desktop.streams().empty());
}

TEST_F(ServiceTest, PlatformStartFailuresArePassedOn) {
  world.desktop.setNextStreamStartError(PlatformError{PlatformError::Kind::failed, "X11", 12, "no shared memory"});
  auto error = start(QRectF(0, 0, 100, 100));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, QStringLiteral("no shared memory"));

  world.desktop.setScreenCapturePermitted(false);
  error = start(QRectF(0, 0, 100, 100));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, PlatformError::Kind::unavailable);
}

TEST_F(ServiceTest, IdleFramesAreNeverDeliveredAndChangedOnesArriveInOrderWithTheirTimes) {
  const auto id = world.desktop.addWindow(scrollableWindow(QRect(0, 0, 800, 600), 5000));
  const double t0 = world.scheduler.now();
  ASSERT_FALSE(start(QRectF(0, 1080 - 600, 800, 600)));
  world.scheduler.advance(1.05);
  ASSERT_EQ(frames.size(), 1u);
  for (int step = 1; step <= 3; ++step) {
    world.desktop.setScrollOffset(id, step * 100);
    world.scheduler.advance(0.2);
  }
  ASSERT_EQ(frames.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rowAt(frames[i], 10, 0), i * 100);
  EXPECT_NEAR(times[3], t0 + 1.6, 1e-9);
}

TEST_F(ServiceTest, FramesReachTheOwnerOnlyThroughTheMainQueue) {
  ASSERT_FALSE(start(QRectF(0, 0, 100, 100)));
  world.desktop.tickStreams();  // as the stream thread would, between two turns of the main queue
  EXPECT_TRUE(frames.empty());
  world.scheduler.runPending();
  EXPECT_EQ(frames.size(), 1u);  // the tick's frame; the stream's own first tick then finds nothing new
}

TEST(ScreenCaptureServiceLifetime, AFrameConvertedAfterTheServiceWasReleasedIsNotDelivered) {
  FakeWorld world;
  int delivered = 0;
  auto service = std::make_unique<ScreenCaptureService>(world.platform, world.scheduler, DebugLogFile("/dev/null"));
  ASSERT_FALSE(service->startStream(QRectF(0, 0, 100, 100), 5, [&](const QImage&, double) { ++delivered; }, {}));
  world.desktop.tickStreams();
  service.reset();
  world.scheduler.runPending();
  EXPECT_EQ(delivered, 0);
}

TEST_F(ServiceTest, FramesQueuedBeforeStopStreamAreDropped) {
  ASSERT_FALSE(start(QRectF(0, 0, 100, 100)));
  world.desktop.tickStreams();
  service.stopStream();
  world.scheduler.runPending();
  EXPECT_TRUE(frames.empty());
  EXPECT_FALSE(world.desktop.streams().back().running);
}

TEST_F(ServiceTest, FramesOfAnEarlierStreamNeverReachTheCallbacksOfALaterStart) {
  ASSERT_FALSE(start(QRectF(0, 0, 100, 100)));
  world.desktop.tickStreams();  // a frame of the first region is on its way to the main queue
  int laterFrames = 0;
  ASSERT_FALSE(service.startStream(QRectF(0, 0, 300, 200), 5,
                                   [&](const QImage& image, double) {
                                     EXPECT_EQ(image.size(), QSize(300, 200));
                                     ++laterFrames;
                                   },
                                   {}));
  world.scheduler.runPending();
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(laterFrames, 1);
}

TEST_F(ServiceTest, StreamErrorsReachTheOwnerOnTheMainQueueAndTheServiceStaysStarted) {
  ASSERT_FALSE(start(QRectF(0, 0, 100, 100)));
  world.desktop.failRunningStreams(PlatformError{PlatformError::Kind::connectionLost, "X11", 3, "lost"});
  EXPECT_TRUE(errors.empty());
  world.scheduler.runPending();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message, QStringLiteral("lost"));
  EXPECT_TRUE(service.hasStream());
  core::Log::Capture log;
  service.stopStream();
  EXPECT_FALSE(service.hasStream());
  EXPECT_TRUE(log.contains("[Capture] Stream stopped"));
}

TEST_F(ServiceTest, StoppingWithoutAStreamStillSaysSo) {
  core::Log::Capture log;
  service.stopStream();
  EXPECT_EQ(log.texts(core::Log::Sink::standardOutput), std::vector<std::string>{"[Capture] Stream stopped"});
}

TEST_F(ServiceTest, ARestartReplacesTheRunningStream) {
  ASSERT_FALSE(start(QRectF(0, 0, 100, 100)));
  ASSERT_FALSE(start(QRectF(0, 0, 200, 100), 15));
  const auto streams = world.desktop.streams();
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_FALSE(streams[0].running);
  EXPECT_TRUE(streams[1].running);
  EXPECT_EQ(streams[1].fps, 15);
}

// --- the debug log file

TEST(DebugLogFile, CreatesTheFileUserOnlyAndAppends) {
  QTemporaryDir dir;
  const QString path = dir.filePath("debug.log");
  {
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("earlier line\n");
  }
  ::chmod(path.toLocal8Bit().constData(), 0600);
  DebugLogFile log(path.toStdString());
  log.write("first");
  log.write("second — ünïcode");
  const QStringList lines = fileLines(path);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], "earlier line");
  EXPECT_TRUE(lines[2].endsWith("] second — ünïcode"));

  const QString fresh = dir.filePath("fresh.log");
  const mode_t old = ::umask(0);
  DebugLogFile(fresh.toStdString()).write("x");
  ::umask(old);
  struct stat status {};
  ASSERT_EQ(::stat(fresh.toLocal8Bit().constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(DebugLogFile, RefusesALinkOrAPipePlantedAtThePath) {
  QTemporaryDir dir;
  const QString target = dir.filePath("victim");
  {
    QFile victim(target);
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("precious\n");
  }
  const QString link = dir.filePath("debug.log");
  ASSERT_EQ(::symlink(target.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
  DebugLogFile(link.toStdString()).write("overwrite?");
  EXPECT_EQ(fileLines(target), QStringList{"precious"});

  const QString fifo = dir.filePath("pipe.log");
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  DebugLogFile(fifo.toStdString()).write("would block without a reader");  // returns at once
  SUCCEED();
}

// In a shared /tmp another user can create the file first, writable by all, and read or shape what
// we append; such a file is left alone with one line saying why.
TEST(DebugLogFile, RefusesAFileAnotherUserMade) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user (uid 65534) needs root";
  QTemporaryDir dir;
  const QString path = dir.filePath("debug.log");
  {
    QFile planted(path);
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write("planted\n");
  }
  const QByteArray native = QFile::encodeName(path);
  ASSERT_EQ(::chown(native.constData(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(native.constData(), 0666), 0);
  core::Log::Capture log;
  DebugLogFile(path.toStdString()).write("secret geometry");
  EXPECT_EQ(fileLines(path), QStringList{"planted"});
  EXPECT_EQ(log.texts(), std::vector<std::string>{"[rollagram] debug log " + path.toStdString() +
                                                  " not written: it belongs to another user"});
}

TEST(DebugLogFile, TimestampsAreUtc) {
  const QDateTime time(QDate(2025, 1, 31), QTime(10, 5, 0), QTimeZone(3600));
  EXPECT_EQ(DebugLogFile::timestamp(time), "2025-01-31 09:05:00 +0000");
}

}  // namespace
}  // namespace rollagram::capture
