#include <unistd.h>

#include <QMutex>
#include <atomic>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/media_clock.h"
#include "platform/x11_fixture.h"

namespace rollagram::platform::x11::testing {
namespace {

// Frames and errors as the stream's thread hands them over.
struct Received {
  mutable QMutex mutex;
  std::vector<std::pair<QImage, double>> frames;
  std::vector<PlatformError> errors;

  FrameStream::FrameCallback onFrame() {
    return [this](const QImage& image, double time) {
      QMutexLocker lock(&mutex);
      frames.emplace_back(image, time);
    };
  }
  FrameStream::ErrorCallback onError() {
    return [this](const PlatformError& error) {
      QMutexLocker lock(&mutex);
      errors.push_back(error);
    };
  }
  size_t frameCount() const {
    QMutexLocker lock(&mutex);
    return frames.size();
  }
  size_t errorCount() const {
    QMutexLocker lock(&mutex);
    return errors.size();
  }
  QImage frame(size_t i) const {
    QMutexLocker lock(&mutex);
    return frames.at(i).first;
  }
  double time(size_t i) const {
    QMutexLocker lock(&mutex);
    return frames.at(i).second;
  }
};

// Permission bits (with the kernel's "destroy on last detach" bit, 01000) of the System V
// shared memory segments this process created.
std::vector<unsigned> ourShmSegmentModes() {
  std::ifstream table("/proc/sysvipc/shm");
  std::string line;
  std::getline(table, line);  // header
  std::vector<unsigned> modes;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    long key = 0, id = 0;
    std::string perms;
    unsigned long size = 0;
    long creator = 0;
    fields >> key >> id >> perms >> size >> creator;
    if (creator == getpid()) modes.push_back(static_cast<unsigned>(std::stoul(perms, nullptr, 8)));
  }
  return modes;
}

class X11FrameStreamTest : public X11PlatformTest {
 protected:
  const QRect bounds_{400, 300, 321, 203};
};

TEST_F(X11FrameStreamTest, DeliversTheRegionOnlyWhenItChanges) {
  const unsigned long window = client_->createWindow({.bounds = bounds_, .className = "RollTestStream"});
  const QImage first = patternImage(bounds_.size(), 7);
  client_->paint(window, first);
  const unsigned long elsewhere = client_->createWindow({.bounds = QRect(0, 0, 100, 100), .className = "RollTestElse"});

  Received received;
  std::unique_ptr<FrameStream> stream = platform_->createFrameStream();
  const double before = core::mediaClockNow();
  ASSERT_EQ(stream->start(bounds_, 30, received.onFrame(), received.onError()), std::nullopt);
  EXPECT_TRUE(stream->isRunning());

  ASSERT_TRUE(eventually([&] { return received.frameCount() >= 1; }));
  const QImage frame = received.frame(0);
  EXPECT_EQ(frame.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(frame, first);
  EXPECT_GE(received.time(0), before);
  EXPECT_LE(received.time(0), core::mediaClockNow());

  // Idle region, and changes outside it: nothing new (a third of a second is ten frame times).
  client_->paint(elsewhere, patternImage(QSize(100, 100), 8));
  std::this_thread::sleep_for(std::chrono::milliseconds(330));
  EXPECT_EQ(received.frameCount(), 1u);

  const QImage second = patternImage(bounds_.size(), 9);
  client_->paint(window, second);
  ASSERT_TRUE(
      eventually([&] { return received.frameCount() >= 2 && received.frame(received.frameCount() - 1) == second; }));
  EXPECT_LT(received.time(0), received.time(1));

  stream->stop();
  EXPECT_FALSE(stream->isRunning());
  const size_t afterStop = received.frameCount();
  client_->paint(window, first);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(received.frameCount(), afterStop);
  EXPECT_EQ(received.errorCount(), 0u);
}

TEST_F(X11FrameStreamTest, ContinuousChangeIsDeliveredAtMostAtTheFrameRate) {
  const unsigned long window = client_->createWindow({.bounds = bounds_, .className = "RollTestStream"});
  Received received;
  std::unique_ptr<FrameStream> stream = platform_->createFrameStream();
  const double start = core::mediaClockNow();
  ASSERT_EQ(stream->start(bounds_, 5, received.onFrame(), received.onError()), std::nullopt);
  int seed = 20;
  while (core::mediaClockNow() - start < 1.0) {
    client_->paint(window, patternImage(bounds_.size(), ++seed));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stream->stop();
  const double elapsed = core::mediaClockNow() - start;
  EXPECT_GE(received.frameCount(), 2u);
  EXPECT_LE(received.frameCount(), static_cast<size_t>(elapsed * 5) + 1);
  for (size_t i = 1; i < received.frameCount(); ++i) {
    EXPECT_GE(received.time(i) - received.time(i - 1), 0.2 - 1e-3) << i;
  }
}

// Applications redraw in several requests (a background, then the content): a picture taken at
// the first damage report shows a state that was never meant to be seen, and when it is kept in a
// scrolling capture its rows are joined at the wrong place.
TEST_F(X11FrameStreamTest, AHalfDoneRedrawIsNotDelivered) {
  const unsigned long window = client_->createWindow({.bounds = bounds_, .className = "RollTestStream"});
  QImage background(bounds_.size(), QImage::Format_ARGB32_Premultiplied);
  background.fill(0xff202020u);
  client_->paint(window, patternImage(bounds_.size(), 40));
  Received received;
  std::unique_ptr<FrameStream> stream = platform_->createFrameStream();
  ASSERT_EQ(stream->start(bounds_, 30, received.onFrame(), received.onError()), std::nullopt);
  ASSERT_TRUE(eventually([&] { return received.frameCount() >= 1; }));
  std::vector<QImage> finished;
  for (int i = 0; i < 12; ++i) finished.push_back(patternImage(bounds_.size(), 41 + i));
  // The stream waits for 15 ms of quiet. A redraw whose two halves reached the server further apart
  // than that (this process descheduled on a busy machine) may rightly be delivered half done, so
  // only redraws known to have been quicker count against the stream.
  int slowRedraws = 0;
  for (const QImage& image : finished) {
    const double before = core::mediaClockNow();
    client_->paint(window, background);
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
    client_->paint(window, image);
    slowRedraws += core::mediaClockNow() - before > 0.014;
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
  }
  ASSERT_TRUE(eventually([&] { return received.frame(received.frameCount() - 1) == finished.back(); }));
  stream->stop();
  int halfDone = 0;
  for (size_t i = 0; i < received.frameCount(); ++i) halfDone += received.frame(i) == background;
  if (slowRedraws == static_cast<int>(finished.size())) {
    GTEST_SKIP() << "the machine was too busy: no redraw reached the server within the stream's quiet time";
  }
  EXPECT_LE(halfDone, slowRedraws) << "of " << received.frameCount() << " frames";
  EXPECT_GE(received.frameCount(), finished.size() / 2) << "every redraw is a picture of its own";
}

TEST_F(X11FrameStreamTest, SharedMemoryIsPrivateAndGoneWithTheStream) {
  ASSERT_TRUE(ourShmSegmentModes().empty());
  Received received;
  std::unique_ptr<FrameStream> stream = platform_->createFrameStream();
  ASSERT_EQ(stream->start(QRect(0, 0, 640, 480), 30, received.onFrame(), received.onError()), std::nullopt);
  const std::vector<unsigned> modes = ourShmSegmentModes();
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0] & 0777u, 0600u);
  EXPECT_NE(modes[0] & 01000u, 0u) << "the segment must already be marked for removal";
  stream->stop();
  EXPECT_TRUE(ourShmSegmentModes().empty());
}

TEST_F(X11FrameStreamTest, RegionReachingOffTheScreenGivesFullFramesBlackOutside) {
  const QRect corner(1840, 1020, 80, 60);
  const QImage pattern = patternImage(corner.size(), 14);
  client_->paint(client_->createWindow({.bounds = corner, .className = "RollTestCorner"}), pattern);
  Received received;
  std::unique_ptr<FrameStream> stream = platform_->createFrameStream();
  ASSERT_EQ(stream->start(QRect(1880, 1050, 100, 50), 30, received.onFrame(), received.onError()), std::nullopt);
  ASSERT_TRUE(eventually([&] { return received.frameCount() >= 1; }));
  stream->stop();
  QImage expected(100, 50, QImage::Format_ARGB32_Premultiplied);
  expected.fill(0xff000000u);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) expected.setPixel(x, y, pattern.pixel(40 + x, 30 + y));
  }
  EXPECT_EQ(received.frame(0), expected);
}

TEST_F(X11FrameStreamTest, FramesAreIndependentCopies) {
  const unsigned long window = client_->createWindow({.bounds = bounds_, .className = "RollTestStream"});
  client_->paint(window, patternImage(bounds_.size(), 10));
  Received received;
  std::unique_ptr<FrameStream> stream = platform_->createFrameStream();
  ASSERT_EQ(stream->start(bounds_, 60, received.onFrame(), received.onError()), std::nullopt);
  ASSERT_TRUE(eventually([&] { return received.frameCount() >= 1; }));
  const QImage kept = received.frame(0);
  client_->paint(window, patternImage(bounds_.size(), 11));
  ASSERT_TRUE(eventually([&] { return received.frameCount() >= 2; }));
  stream->stop();
  EXPECT_EQ(kept, patternImage(bounds_.size(), 10));  // the later grab did not write into it
}

TEST_F(X11FrameStreamTest, StartFailsForBadRequestsAndCanRestart) {
  Received received;
  std::unique_ptr<FrameStream> stream = platform_->createFrameStream();
  EXPECT_NE(stream->start(QRect(1920, 0, 200, 200), 5, received.onFrame(), received.onError()), std::nullopt);
  EXPECT_NE(stream->start(QRect(), 5, received.onFrame(), received.onError()), std::nullopt);
  EXPECT_NE(stream->start(QRect(0, 0, 10, 10), 0, received.onFrame(), received.onError()), std::nullopt);
  EXPECT_FALSE(stream->isRunning());
  stream->stop();  // harmless when not running

  ASSERT_EQ(stream->start(QRect(0, 0, 10, 10), 5, received.onFrame(), received.onError()), std::nullopt);
  EXPECT_NE(stream->start(QRect(0, 0, 10, 10), 5, received.onFrame(), received.onError()), std::nullopt);
  ASSERT_TRUE(eventually([&] { return received.frameCount() >= 1; }));
  stream->stop();
  ASSERT_EQ(stream->start(QRect(0, 0, 10, 10), 5, received.onFrame(), received.onError()), std::nullopt);
  ASSERT_TRUE(eventually([&] { return received.frameCount() >= 2; }));  // a new run starts with a frame
  stream->stop();
}

TEST_F(X11FrameStreamTest, LosingTheServerIsReportedAndStopReturns) {
  Received received;
  std::unique_ptr<FrameStream> stream = platform_->createFrameStream();
  ASSERT_EQ(stream->start(QRect(0, 0, 64, 64), 30, received.onFrame(), received.onError()), std::nullopt);
  ASSERT_TRUE(eventually([&] { return received.frameCount() >= 1; }));
  client_.reset();  // a plain Xlib client would end the test program when the server goes
  server_.stop();
  ASSERT_TRUE(eventually([&] { return received.errorCount() >= 1; }));
  EXPECT_EQ(received.errors[0].kind, PlatformError::Kind::connectionLost);
  stream->stop();
  EXPECT_FALSE(stream->isRunning());
}

}  // namespace
}  // namespace rollagram::platform::x11::testing
