#include <gtest/gtest.h>

#include "frame_pairs.h"
#include "stitch/opencv_stitcher_bridge.h"

namespace rollagram::stitch {
namespace {

QImage columns(int width, int height, QRgb left, QRgb right) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) row[x] = x == width - 1 ? right : left;
  }
  return image;
}

TEST(BlendTest, PlainJoinWidensTheNarrowerImage) {
  const QImage top = columns(100, 30, qRgb(10, 10, 10), qRgb(200, 100, 50));
  const QImage bottom = testing::solid(120, 40, qRgb(0, 0, 255));
  for (const int ov : {0, -5}) {
    const QImage joined = OpenCVStitcherBridge::blendTop(top, bottom, ov, 3);
    ASSERT_EQ(joined.size(), QSize(120, 70)) << ov;
    EXPECT_EQ(joined.pixel(50, 29), qRgb(10, 10, 10));
    for (int x = 99; x < 120; ++x) EXPECT_EQ(joined.pixel(x, 10), qRgb(200, 100, 50)) << x;
    EXPECT_EQ(joined.pixel(119, 30), qRgb(0, 0, 255));
  }
}

TEST(BlendTest, BandGeometry) {
  const QImage top = testing::solid(64, 50, qRgb(100, 100, 100));
  const QImage bottom = testing::solid(64, 70, qRgb(200, 200, 200));
  for (const int levels : {0, 1, 3}) {
    const QImage joined = OpenCVStitcherWrapper::blendTop(top, bottom, 10, levels);
    ASSERT_EQ(joined.size(), QSize(64, 50 + 70 - 10)) << levels;
    EXPECT_EQ(joined.pixel(5, 39), qRgb(100, 100, 100));  // last row above the band
    EXPECT_EQ(joined.pixel(5, 50), qRgb(200, 200, 200));  // first row below the band
    // The band's coarsest level comes from the upper image alone; flat images have no detail,
    // so the band is the upper image's.
    for (int y = 40; y < 50; ++y) EXPECT_EQ(joined.pixel(5, y), qRgb(100, 100, 100)) << levels << " row " << y;
  }
}

// Fine detail of the lower image enters the band with weight r / ov in band row r: nothing in the
// top row, 0.9 of it in the bottom row of a 10-row band.
TEST(BlendTest, LowerImageWeightGrowsDownTheBand) {
  const QImage top = testing::solid(40, 20, qRgb(0, 0, 0));
  QImage bottom(40, 20, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 20; ++y) {
    auto* row = reinterpret_cast<QRgb*>(bottom.scanLine(y));
    for (int x = 0; x < 40; ++x) row[x] = x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
  }
  const QImage joined = OpenCVStitcherBridge::blendTop(top, bottom, 10, 1);
  ASSERT_EQ(joined.size(), QSize(40, 30));
  // The lower image's detail at the finest level is ±127.5 around its blurred mean.
  EXPECT_EQ(qRed(joined.pixel(21, 10)), 0);
  EXPECT_EQ(qRed(joined.pixel(21, 14)), qRound(0.4 * 127.5));
  EXPECT_EQ(qRed(joined.pixel(21, 19)), qRound(0.9 * 127.5));
  EXPECT_EQ(qRed(joined.pixel(20, 19)), 0);  // negative detail saturates
}

TEST(BlendTest, OverlapTallerThanAnImageGivesNoImage) {
  const QImage top = testing::solid(32, 20, qRgb(1, 2, 3));
  const QImage bottom = testing::solid(32, 50, qRgb(1, 2, 3));
  EXPECT_TRUE(OpenCVStitcherBridge::blendTop(top, bottom, 30, 2).isNull());
  EXPECT_TRUE(OpenCVStitcherBridge::blendTop(QImage(), bottom, 0, 2).isNull());
}

}  // namespace
}  // namespace rollagram::stitch
