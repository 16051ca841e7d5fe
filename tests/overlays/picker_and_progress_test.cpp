#include <gtest/gtest.h>

#include "overlays/progress_geometry.h"
#include "overlays/window_picker_model.h"

namespace rollagram::overlays {
namespace {

platform::WindowInfo window(platform::WindowId id, QRect bounds, std::int32_t pid = 100, int layer = 0,
                            QString owner = QStringLiteral("app"), QString title = {}) {
  platform::WindowInfo info;
  info.id = id;
  info.bounds = bounds;
  info.pid = pid;
  info.layer = layer;
  info.ownerName = std::move(owner);
  info.title = std::move(title);
  info.isOnScreen = true;
  return info;
}

TEST(WindowPickerModel, OffersOnlyForeignNormalWindowsLargerThan50) {
  std::vector<platform::WindowInfo> all = {
      window(1, QRect(0, 0, 400, 300), 42),      // ours
      window(2, QRect(0, 0, 400, 30), 100, 20),  // a panel
      window(3, QRect(0, 0, 50, 300)),           // 50 wide: too small
      window(4, QRect(0, 0, 300, 50)),           // 50 high: too small
      window(5, QRect(10, 10, 51, 51)),          // just large enough
      window(6, QRect(0, 0, 400, 300), 0),       // owner unknown: offered
      window(7, QRect(0, 0, 400, 300), 100, 0),  // hidden
  };
  all[6].isOnScreen = false;
  std::vector<platform::WindowId> ids;
  for (const auto& w : pickableWindows(all, 42)) ids.push_back(w.id);
  EXPECT_EQ(ids, (std::vector<platform::WindowId>{5, 6}));
}

TEST(WindowPickerModel, FrontmostWindowUnderThePointerWins) {
  const std::vector<platform::WindowInfo> windows = {window(10, QRect(100, 100, 200, 200)),
                                                     window(11, QRect(0, 0, 800, 600))};
  EXPECT_EQ(windowUnder(windows, QPoint(150, 150))->id, 10u);
  EXPECT_EQ(windowUnder(windows, QPoint(50, 50))->id, 11u);
  EXPECT_EQ(windowUnder(windows, QPoint(300, 300))->id, 11u);  // just outside the front one
  EXPECT_FALSE(windowUnder(windows, QPoint(900, 50)));
}

TEST(WindowPickerModel, LabelIsOwnerAndTitle) {
  EXPECT_EQ(windowLabel(window(1, {}, 1, 0, "Firefox", "")), QStringLiteral("Firefox"));
  EXPECT_EQ(windowLabel(window(1, {}, 1, 0, "Firefox", "News")), QStringLiteral("Firefox — News"));
}

TEST(PreviewPlacement, FirstCornerClearOfTheRegion) {
  const QRect screen(0, 0, 1920, 1080);
  const QRect bottomRight(1920 - 260, 1080 - 224, 240, 204);
  EXPECT_EQ(previewPlacement(screen, QRect(100, 100, 400, 400)), bottomRight);
  // A region over the bottom-right corner sends it to the bottom-left one.
  EXPECT_EQ(previewPlacement(screen, QRect(1500, 600, 400, 470)), QRect(20, 856, 240, 204));
  // Over the whole bottom: top-right.
  EXPECT_EQ(previewPlacement(screen, QRect(0, 700, 1920, 380)), QRect(1660, 20, 240, 204));
  // Covering everything: nowhere is clear, the default corner is used.
  EXPECT_EQ(previewPlacement(screen, screen), bottomRight);
  // A second monitor's own corners.
  EXPECT_EQ(previewPlacement(QRect(1920, 0, 1280, 1024), QRect(0, 0, 10, 10)), QRect(2940, 800, 240, 204));
}

TEST(PreviewPlacement, DrawnFramesAndSizes) {
  std::vector<int> drawn;
  for (int n = 1; n <= 13; ++n) {
    if (previewDrawsFrame(n)) drawn.push_back(n);
  }
  EXPECT_EQ(drawn, (std::vector<int>{1, 2, 3, 6, 9, 12}));
  EXPECT_EQ(previewImageSize(QSize(300, 200)), QSize(300, 200));
  EXPECT_EQ(previewImageSize(QSize(960, 3000)), QSize(153, 480));
  EXPECT_EQ(previewImageSize(QSize(1000, 500)), QSize(480, 240));
  EXPECT_EQ(previewImageSize(QSize()), QSize());
}

TEST(RecordingGeometry, TimeTextAndBorder) {
  EXPECT_EQ(minutesAndSeconds(15), QStringLiteral("00:15"));
  EXPECT_EQ(minutesAndSeconds(61.9), QStringLiteral("01:01"));
  EXPECT_EQ(minutesAndSeconds(3600), QStringLiteral("60:00"));
  // Grown by the whole line width, so the line stays outside the region.
  EXPECT_EQ(borderWindowRect(QRect(10, 20, 100, 50)), QRect(7, 17, 106, 56));
}

}  // namespace
}  // namespace rollagram::overlays
