#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>

#include "core/manual_scheduler.h"
#include "overlays/countdown_overlay.h"
#include "overlays/preview_window.h"
#include "overlays/recording_overlay.h"
#include "platform/fake/fake_platform.h"

namespace rollagram::overlays {
namespace {

TEST(PreviewWindow, DrawsTheFirstThreeThenEveryThird) {
  core::ManualScheduler scheduler;
  platform::fake::FakePlatform platform(scheduler);
  // The stop key is the binding it is given, never a key of another platform.
  PreviewWindow preview(platform.windowSystem(), std::nullopt, QStringLiteral("Ctrl+Alt+9"));
  EXPECT_EQ(preview.labelText(), QStringLiteral("Press Ctrl+Alt+9 or Esc to stop"));
  QImage small(300, 200, QImage::Format_ARGB32_Premultiplied);
  small.fill(Qt::red);
  std::vector<QString> labels;
  for (int i = 1; i <= 7; ++i) {
    preview.update(small);
    labels.push_back(preview.labelText());
  }
  EXPECT_EQ(preview.frameCount(), 7);
  EXPECT_EQ(labels[2], QStringLiteral("⏺ 3 frames · Ctrl+Alt+9 to stop"));
  EXPECT_EQ(labels[4], QStringLiteral("⏺ 3 frames · Ctrl+Alt+9 to stop"));  // images 4 and 5 only counted
  EXPECT_EQ(labels[5], QStringLiteral("⏺ 6 frames · Ctrl+Alt+9 to stop"));
  EXPECT_EQ(labels[6], labels[5]);
  EXPECT_EQ(preview.previewImage().size(), QSize(300, 200));  // never enlarged
}

TEST(PreviewWindow, StaysClearOfTheCapturedRegion) {
  core::ManualScheduler scheduler;
  platform::fake::FakePlatform platform(scheduler);
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  platform.desktop().setScreenSize(QGuiApplication::primaryScreen()->geometry().size());
  const QSize screen = platform.windowSystem().screenSize();
  // A region over the bottom-right corner (bottom-left points: y = 0 is the bottom).
  const QRectF region(screen.width() - 500, 0, 500, 400);
  PreviewWindow preview(platform.windowSystem(), region);
  const QRect regionPixels(screen.width() - 500, screen.height() - 400, 500, 400);
  EXPECT_FALSE(preview.window()->geometry().intersects(regionPixels.adjusted(-4, -4, 4, 4)))
      << preview.window()->geometry().x() << "," << preview.window()->geometry().y() << " available "
      << available.width() << "x" << available.height();
}

TEST(CountdownOverlay, CountsDownAndCompletesOnceAfterThreePointTwoSeconds) {
  core::ManualScheduler scheduler;
  platform::fake::FakePlatform platform(scheduler);
  CountdownOverlay countdown(platform, scheduler);
  int completions = 0;
  countdown.start([&] { ++completions; });
  ASSERT_NE(countdown.window(), nullptr);
  EXPECT_TRUE(countdown.window()->testAttribute(Qt::WA_TransparentForMouseEvents));
  std::vector<QString> shown{countdown.shownNumber()};
  scheduler.advance(1.0);
  shown.push_back(countdown.shownNumber());
  scheduler.advance(1.0);
  shown.push_back(countdown.shownNumber());
  EXPECT_EQ(shown, (std::vector<QString>{"3", "2", "1"}));
  scheduler.advance(1.19);
  EXPECT_EQ(completions, 0);
  scheduler.advance(0.02);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(countdown.window(), nullptr);
  scheduler.advance(10);
  EXPECT_EQ(completions, 1);
}

TEST(RecordingOverlay, StopButtonTimeTextAndBorderOutsideTheRegion) {
  core::ManualScheduler scheduler;
  platform::fake::FakePlatform platform(scheduler);
  RecordingOverlay overlay(platform.windowSystem());
  overlay.stopClicked();  // nothing set: nothing happens
  int stops = 0;
  overlay.showIndicator(15, [&] { ++stops; });
  EXPECT_EQ(overlay.timeText(), QStringLiteral("00:00 / 00:15"));
  overlay.stopClicked();
  overlay.stopClicked();
  EXPECT_EQ(stops, 2);

  const int screenHeight = platform.windowSystem().screenSize().height();
  overlay.showBorder(QRectF(100, screenHeight - 300, 400, 200));  // top-left pixels (100, 100, 400, 200)
  QWidget* border = overlay.borderWindow();
  ASSERT_NE(border, nullptr);
  EXPECT_EQ(border->geometry(), QRect(97, 97, 406, 206));
  EXPECT_FALSE(border->mask().intersects(QRect(3, 3, 400, 200)));
  EXPECT_TRUE(border->testAttribute(Qt::WA_TransparentForMouseEvents));

  bool fired = false;
  overlay.setTimer(scheduler.repeating(0.5, [&] { fired = true; }));
  overlay.dismiss();
  scheduler.advance(1);
  EXPECT_FALSE(fired);
  EXPECT_EQ(overlay.borderWindow(), nullptr);
  EXPECT_EQ(overlay.indicatorPanel(), nullptr);
}

}  // namespace
}  // namespace rollagram::overlays
