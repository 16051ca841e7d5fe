#include "editor/image_ops.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

namespace rollagram::editor {
namespace {

// Every pixel a different opaque colour, so a copied pixel reveals where it came from.
QImage coordinateImage(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + (y / 256)));
  }
  return image;
}

// The pixel at (x, y) counted from the bottom-left pixel.
QRgb pixelUp(const QImage& image, int x, int yUp) { return image.pixel(x, image.height() - 1 - yUp); }

TEST(ApplyCrop, CutsWithTopLeftOriginAfterIntersectingAndWideningToWholePixels) {
  const QImage image = coordinateImage(100, 80);
  struct Case {
    QRectF rect;
    QRect expected;
  } cases[] = {
      {QRectF(10, 20, 30, 40), QRect(10, 20, 30, 40)},
      {QRectF(10.5, 20.25, 5.0, 5.5), QRect(10, 20, 6, 6)},  // 10.5..15.5 → 10..16
      {QRectF(-20, -10, 50, 30), QRect(0, 0, 30, 20)},
      {QRectF(90, 70, 50, 50), QRect(90, 70, 10, 10)},
      {QRectF(40, 30, -10, -10), QRect(30, 20, 10, 10)},  // a rectangle given backwards
      {QRectF(-20, -20, 200, 200), QRect(0, 0, 100, 80)},
  };
  for (const auto& c : cases) {
    const QImage cut = applyCrop(image, c.rect);
    ASSERT_EQ(cut.size(), c.expected.size()) << c.rect.x() << "," << c.rect.y();
    EXPECT_EQ(cut.pixel(0, 0), image.pixel(c.expected.topLeft()));
    EXPECT_EQ(cut.pixel(cut.width() - 1, cut.height() - 1), image.pixel(c.expected.bottomRight()));
  }
}

TEST(ApplyCrop, RectangleOffTheImageGivesNoImage) {
  const QImage image = coordinateImage(100, 80);
  EXPECT_TRUE(applyCrop(image, QRectF(100, 0, 10, 10)).isNull());  // touches the right edge only
  EXPECT_TRUE(applyCrop(image, QRectF(-30, -30, 20, 20)).isNull());
  EXPECT_TRUE(applyCrop(image, QRectF(10, 10, 0, 20)).isNull());
  EXPECT_TRUE(applyCrop(QImage(), QRectF(0, 0, 10, 10)).isNull());
}

TEST(CropRectInImagePixels, FlipsTheOverlayRectangleToTopLeftPixels) {
  // Image of 400×300 pixels shown at zoom 0.5 (200×150 points) at (10, 20) inside the overlay.
  const QRectF frame(10, 20, 200, 150);
  // 20 points in from every side of the displayed image.
  const QRectF rect = cropRectInImagePixels(QRectF(30, 40, 160, 110), frame, 0.5);
  EXPECT_EQ(rect, QRectF(40, 40, 320, 220));
  // A rectangle at the bottom of the display is at the bottom rows of the image.
  EXPECT_EQ(cropRectInImagePixels(QRectF(10, 20, 50, 25), frame, 0.5), QRectF(0, 250, 100, 50));
}

TEST(PixelateRegion, BlocksAreFlatAndTakeTheirColourFromInsideTheBlock) {
  const QImage image = coordinateImage(200, 150);
  const QImage out = pixelateRegion(image, QRect(25, 30, 50, 50));
  // Snapped to (24, 24), 72×72: six blocks a side, counted from the bottom-left pixel.
  for (int by = 0; by < 6; ++by) {
    for (int bx = 0; bx < 6; ++bx) {
      const int x0 = 24 + 12 * bx;
      const int y0 = 24 + 12 * by;
      const QRgb colour = pixelUp(out, x0, y0);
      EXPECT_EQ(colour, pixelUp(image, x0 + 6, y0 + 6)) << bx << "," << by;
      for (int dy = 0; dy < 12; dy += 11) {
        for (int dx = 0; dx < 12; dx += 11) ASSERT_EQ(pixelUp(out, x0 + dx, y0 + dy), colour);
      }
    }
  }
  // Just outside the area nothing changed, on all four sides.
  for (auto [x, y] : {std::pair{23, 50}, {96, 50}, {50, 23}, {50, 96}}) {
    EXPECT_EQ(pixelUp(out, x, y), pixelUp(image, x, y)) << x << "," << y;
  }
}

TEST(PixelateRegion, AreaIsCutAtTheImageEdges) {
  // 1000 wide: a brush 30 pixels from the right edge reaches past it.
  const QImage image = coordinateImage(1000, 100);
  const QImage out = pixelateAt(image, 970, 50);
  // rx = 945 → ex = 936, ew = min(72, 64) = 64: 5 blocks of 12.8 pixels; ey = 24, eh = min(72, 76).
  EXPECT_EQ(pixelUp(out, 935, 50), pixelUp(image, 935, 50));
  EXPECT_NE(pixelUp(out, 936, 50), pixelUp(image, 936, 50));
  EXPECT_EQ(pixelUp(out, 999, 50), pixelUp(out, 999 - 12, 50));  // the last block reaches the edge
  EXPECT_EQ(pixelUp(out, 999, 96), pixelUp(image, 999, 96));     // above 24 + 72 nothing changed
  EXPECT_EQ(pixelUp(out, 999, 23), pixelUp(image, 999, 23));

  // An image smaller than one block becomes a single flat block.
  const QImage tiny = coordinateImage(10, 7);
  const QImage flat = pixelateRegion(tiny, QRect(0, 0, 10, 7));
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 10; ++x) ASSERT_EQ(flat.pixel(x, y), pixelUp(tiny, 5, 3));
  }
}

TEST(PixelateAt, BottomLeftCornerPixelatesTheBottomRowsOfTheImage) {
  const QImage image = coordinateImage(300, 200);
  const QImage out = pixelateAt(image, 0, 0);
  // (0, 0, 72, 72) from the bottom-left: the bottom 72 rows of the stored image, not the top ones.
  EXPECT_EQ(pixelUp(out, 0, 0), pixelUp(image, 6, 6));
  EXPECT_EQ(pixelUp(out, 71, 71), pixelUp(image, 66, 66));
  EXPECT_EQ(pixelUp(out, 72, 0), pixelUp(image, 72, 0));
  EXPECT_EQ(pixelUp(out, 0, 72), pixelUp(image, 0, 72));
  EXPECT_EQ(out.copy(0, 0, 300, 128), image.copy(0, 0, 300, 128));
}

TEST(PixelateRegion, TransparentBlocksReplaceWhatWasThere) {
  QImage image = coordinateImage(48, 48);
  // Block (0, 0) samples (6, 6) from the bottom-left, made transparent.
  image.setPixel(6, 47 - 6, qRgba(0, 0, 0, 0));
  const QImage out = pixelateRegion(image, QRect(0, 0, 24, 24));
  EXPECT_EQ(qAlpha(pixelUp(out, 0, 0)), 0);
  EXPECT_EQ(qAlpha(pixelUp(out, 11, 11)), 0);
  EXPECT_EQ(pixelUp(out, 12, 0), pixelUp(image, 18, 6));
}

TEST(PixelateRegion, AreaOffTheImageChangesNothing) {
  const QImage image = coordinateImage(50, 50);
  EXPECT_EQ(pixelateRegion(image, QRect(60, 0, 10, 10)), image);
  EXPECT_EQ(pixelateRegion(image, QRect(0, 60, 10, 10)), image);
  EXPECT_TRUE(pixelateAt(QImage(), 5, 5).isNull());
}

}  // namespace
}  // namespace rollagram::editor
