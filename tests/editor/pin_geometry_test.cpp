#include "editor/pin_geometry.h"

#include <gtest/gtest.h>

namespace rollagram::editor {
namespace {

TEST(PinGeometry, NewPinIsCentredAtOnePointPerPixel) {
  EXPECT_EQ(pinOrigin(QRectF(0, 40, 1920, 1000), QSize(400, 200)), QPointF(760, 440));
  EXPECT_EQ(pinOrigin(std::nullopt, QSize(400, 200)), QPointF(520, 350));
}

TEST(PinGeometry, OpacityStaysBetweenFifteenPercentAndOpaque) {
  EXPECT_DOUBLE_EQ(pinOpacityAfterWheel(1.0, -2), 0.9);
  EXPECT_DOUBLE_EQ(pinOpacityAfterWheel(0.2, -5), 0.15);
  EXPECT_DOUBLE_EQ(pinOpacityAfterWheel(0.9, 10), 1.0);
}

TEST(PinGeometry, WheelZoomKeepsThePointUnderThePointer) {
  const QPointF origin(100, 100);
  const QPointF pointer(150, 120);  // image point (50, 20) at scale 1
  const PinZoom in = pinZoomAboutPointer(1.0, 1, pointer, origin, QSize(200, 100));
  EXPECT_DOUBLE_EQ(in.scale, 1.1);
  EXPECT_NEAR(in.frame.width(), 220, 1e-9);
  EXPECT_NEAR(in.frame.height(), 110, 1e-9);
  EXPECT_NEAR((pointer.x() - in.frame.x()) / in.scale, 50, 1e-9);
  EXPECT_NEAR((pointer.y() - in.frame.y()) / in.scale, 20, 1e-9);
  // No delta zooms out; the limits hold.
  EXPECT_DOUBLE_EQ(pinZoomAboutPointer(1.0, 0, pointer, origin, QSize(200, 100)).scale, 1 / 1.1);
  EXPECT_DOUBLE_EQ(pinZoomAboutPointer(7.9, 1, pointer, origin, QSize(200, 100)).scale, 8.0);
  EXPECT_DOUBLE_EQ(pinZoomAboutPointer(0.105, -1, pointer, origin, QSize(200, 100)).scale, 0.1);
}

TEST(PinGeometry, ALongImageIsPinnedNoLongerThanAWindowMayBe) {
  const struct {
    QSize image;
    double initial;
    double min;
    double max;
  } cases[] = {
      {{200, 100}, 1.0, 0.1, 8.0},
      {{1920, 5000}, 1.0, 0.1, 8192.0 / 5000},
      {{1920, 120000}, 8192.0 / 120000, 8192.0 / 120000, 8192.0 / 120000},
      {{100000, 10}, 8192.0 / 100000, 8192.0 / 100000, 8192.0 / 100000},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(initialPinScale(c.image), c.initial) << c.image.height();
    EXPECT_DOUBLE_EQ(pinScaleRange(c.image).min, c.min) << c.image.height();
    EXPECT_DOUBLE_EQ(pinScaleRange(c.image).max, c.max) << c.image.height();
  }
  // Zooming in stops where the window would grow too long.
  const PinZoom in = pinZoomAboutPointer(1.6, 1, QPointF(10, 10), QPointF(0, 0), QSize(1920, 5000));
  EXPECT_DOUBLE_EQ(in.scale, 8192.0 / 5000);
  EXPECT_NEAR(in.frame.height(), 8192, 1e-9);
}

TEST(QuickAccessPanel, ThumbnailAndPanelSizes) {
  const QuickAccessLayout large = quickAccessLayout(QSize(3000, 2000));
  EXPECT_EQ(large.panelSize, QSizeF(316, 252));
  EXPECT_EQ(large.thumbnailFrame, QRectF(8, 44, 300, 200));
  EXPECT_EQ(large.firstButtonX, 68);
  const QuickAccessLayout small = quickAccessLayout(QSize(100, 50));
  EXPECT_EQ(small.panelSize, QSizeF(240, 102));
  EXPECT_EQ(small.thumbnailFrame, QRectF(70, 44, 100, 50));
}

TEST(QuickAccessPanel, PlacedAboveThePointAndInsideTheVisibleFrame) {
  const QRectF vis(0, 0, 1440, 875);
  const QSizeF panel(316, 252);
  EXPECT_EQ(quickAccessOrigin(QPointF(700, 300), vis, panel), QPointF(542, 320));
  EXPECT_EQ(quickAccessOrigin(QPointF(1430, 300), vis, panel), QPointF(1440 - 316 - 8, 320));
  EXPECT_EQ(quickAccessOrigin(QPointF(5, 860), vis, panel), QPointF(8, 875 - 252 - 8));
}

}  // namespace
}  // namespace rollagram::editor
