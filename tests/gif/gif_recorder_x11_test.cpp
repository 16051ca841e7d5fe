// A real recording on a real (virtual) X screen: a clock window of ours that changes once a
// second, recorded for 5 s through the X11 capture stream. The GIF must play as long as the
// recording took, though the stream delivers only the few frames in which the clock changed.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <numeric>

#include "capture/coordinates.h"
#include "core/qt_scheduler.h"
#include "gif/gif_reader.h"
#include "gif/gif_recorder.h"
#include "gif/temp_dir_env.h"
#include "platform/factory.h"
#include "support/xvfb_qt_test.h"

namespace rollagram::gif {
namespace {

class GIFRecorderX11Test : public rollagram::testing::XvfbQtTest {};

TEST_F(GIFRecorderX11Test, FiveSecondsOfAClockPlayForFiveSeconds) {
  if (!app_) return;
  testing::TempDirEnv tmp;
  core::QtScheduler scheduler;
  std::string error;
  const std::unique_ptr<platform::Platform> platform = platform::createPlatform(scheduler, "x11", &error);
  ASSERT_TRUE(platform) << error;

  QLabel clock;
  clock.setWindowFlag(Qt::FramelessWindowHint);
  clock.setAlignment(Qt::AlignCenter);
  clock.setStyleSheet(QStringLiteral("background: white; color: #202020; font: bold 40px 'DejaVu Sans Mono';"));
  clock.setGeometry(100, 100, 320, 90);
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &clock, [&clock] {
    const QString now = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    if (clock.text() != now) clock.setText(now);
  });
  tick.start(20);
  clock.show();
  ASSERT_TRUE(waitFor([&] { return clock.windowHandle() && clock.windowHandle()->isExposed(); }));
  waitFor([] { return false; }, 300);

  const capture::ScreenGeometry screen = capture::ScreenGeometry::of(platform->windowSystem());
  const QRectF regionBL(100, screen.heightPoints() - 190, 320, 90);
  GIFRecorder recorder(*platform, scheduler);
  std::optional<QString> path;
  bool completed = false;
  const auto started = std::chrono::steady_clock::now();
  recorder.start(regionBL, [&](std::optional<QString> result) {
    path = std::move(result);
    completed = true;
  });
  std::chrono::steady_clock::time_point stopped;
  QTimer::singleShot(5000, Qt::PreciseTimer, [&] {
    stopped = std::chrono::steady_clock::now();
    recorder.stop();
  });
  ASSERT_TRUE(waitFor([&] { return completed; }, 30000));
  ASSERT_TRUE(path);
  const double recordedSeconds = std::chrono::duration<double>(stopped - started).count();

  const auto gif = rollagram::testing::readGIF(*path);
  ASSERT_TRUE(gif);
  const int playedCentiseconds = std::accumulate(gif->delays.begin(), gif->delays.end(), 0);
  std::printf("recorded %.3f s, %zu frames, played %.2f s\n", recordedSeconds, gif->shown.size(),
              playedCentiseconds / 100.0);
  // The GIF plays as long as the recording took, however few frames the stream delivered.
  EXPECT_NEAR(playedCentiseconds / 100.0, recordedSeconds, 0.05);
  EXPECT_NEAR(playedCentiseconds / 100.0, 5.0, 0.2);
  // The clock showed five or six different times, each one frame shown until the next second
  // (the first from the start, the last until the stop).
  EXPECT_GE(gif->shown.size(), 5u);
  EXPECT_LE(gif->shown.size(), 7u);
  for (std::size_t i = 1; i < gif->shown.size(); ++i) EXPECT_NE(gif->shown[i], gif->shown[i - 1]) << i;
  for (std::size_t i = 1; i + 1 < gif->delays.size(); ++i) EXPECT_NEAR(gif->delays[i], 100, 30) << i;

  const QString output = QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR);
  QDir().mkpath(output);
  QFile::remove(output + QStringLiteral("/clock.gif"));
  QFile::copy(*path, output + QStringLiteral("/clock.gif"));
}

}  // namespace
}  // namespace rollagram::gif
