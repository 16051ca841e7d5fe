#include "editor/annotation_render.h"

#include <gtest/gtest.h>

#include "pixel_checks.h"

namespace rollagram::editor {
namespace {

using test::describe;
using test::filledImage;
using test::near;
using test::pixelUp;

const QColor blue(0, 0, 255);

TEST(RenderShape, ArrowHasAButtShaftAndAFixedSizeHead) {
  const QImage image = filledImage(100, 100);
  const QImage out = renderShape(image, AnnotationTool::arrow, blue, {10, 50}, {90, 50}, 1.0, 1.0);
  EXPECT_EQ(out.size(), image.size());
  // Shaft of width 1 covers rows 49.5–50.5; the head, 12 long and 9.6 wide, ends at the tip.
  EXPECT_TRUE(near(pixelUp(out, 79, 53), 0, 0, 255, 3)) << describe(pixelUp(out, 79, 53));
  EXPECT_TRUE(near(pixelUp(out, 79, 46), 0, 0, 255, 3)) << describe(pixelUp(out, 79, 46));
  EXPECT_TRUE(near(pixelUp(out, 79, 55), 255, 255, 255, 0));
  EXPECT_TRUE(near(pixelUp(out, 76, 52), 255, 255, 255, 0));  // behind the head's base only the shaft
  EXPECT_TRUE(near(pixelUp(out, 91, 50), 255, 255, 255, 0));  // nothing past the tip
  EXPECT_TRUE(near(pixelUp(out, 8, 50), 255, 255, 255, 0));   // butt cap: nothing before the start

  // A wide arrow keeps the same head: 9.6 pixels wide, so rows 55 and up stay clear near its base.
  const QImage wide = renderShape(image, AnnotationTool::arrow, blue, {10, 50}, {90, 50}, 1.0, 8.0);
  EXPECT_TRUE(near(pixelUp(wide, 40, 53), 0, 0, 255, 0));
  EXPECT_TRUE(near(pixelUp(wide, 40, 46), 0, 0, 255, 0));
  EXPECT_TRUE(near(pixelUp(wide, 80, 55), 255, 255, 255, 0));
}

TEST(RenderShape, ArrowWithoutLengthDrawsNothing) {
  const QImage image = filledImage(40, 40);
  EXPECT_EQ(renderShape(image, AnnotationTool::arrow, blue, {20, 20}, {20, 20}, 1.0, 3.0), image);
}

TEST(RenderShape, RectangleIsTintedAndStrokedWhicheverWayItWasDragged) {
  const QImage image = filledImage(100, 100);
  const QColor red(255, 0, 0);
  const QImage backwards = renderShape(image, AnnotationTool::rect, red, {70, 80}, {20, 30}, 1.0, 2.0);
  EXPECT_EQ(backwards, renderShape(image, AnnotationTool::rect, red, {20, 30}, {70, 80}, 1.0, 2.0));
  // Inside: yellow (1.0, 0.8, 0.0) at 20 % over white.
  EXPECT_TRUE(near(pixelUp(backwards, 45, 55), 255, 245, 204)) << describe(pixelUp(backwards, 45, 55));
  // The 2-pixel stroke is centred on the edge x = 20 and on the top edge y = 80.
  EXPECT_TRUE(near(pixelUp(backwards, 19, 55), 255, 0, 0, 0));
  EXPECT_TRUE(near(pixelUp(backwards, 20, 55), 255, 0, 0, 0));
  EXPECT_TRUE(near(pixelUp(backwards, 45, 80), 255, 0, 0, 0));
  EXPECT_TRUE(near(pixelUp(backwards, 17, 55), 255, 255, 255, 0));
  EXPECT_TRUE(near(pixelUp(backwards, 45, 83), 255, 255, 255, 0));
  // Bottom-left origin: y = 30 is the 70th stored row.
  EXPECT_TRUE(near(backwards.pixel(45, 69), 255, 0, 0, 0));
}

TEST(RenderShape, EllipseIsTintedInsideItsRectangleOnly) {
  const QImage image = filledImage(100, 100);
  const QImage out = renderShape(image, AnnotationTool::ellipse, blue, {20, 20}, {80, 80}, 1.0, 4.0);
  // (0.2, 0.8, 1.0) at 15 % over white.
  EXPECT_TRUE(near(pixelUp(out, 50, 50), 224, 247, 255)) << describe(pixelUp(out, 50, 50));
  EXPECT_TRUE(near(pixelUp(out, 22, 22), 255, 255, 255, 0));  // a corner of the rectangle
  EXPECT_TRUE(near(pixelUp(out, 19, 49), 0, 0, 255, 3)) << describe(pixelUp(out, 19, 49));
  EXPECT_TRUE(near(pixelUp(out, 50, 80), 0, 0, 255, 3));
}

TEST(RenderShape, LineHasRoundCapsAndPencilIsOnePixelWider) {
  const QImage image = filledImage(100, 100);
  const QImage line = renderShape(image, AnnotationTool::line, blue, {30, 50}, {70, 50}, 1.0, 6.0);
  EXPECT_TRUE(near(pixelUp(line, 28, 50), 0, 0, 255, 0));  // inside the round cap
  EXPECT_TRUE(near(pixelUp(line, 71, 49), 0, 0, 255, 0));
  EXPECT_TRUE(near(pixelUp(line, 25, 50), 255, 255, 255, 0));

  // Width 3 becomes 4 for the pencil: rows 48–51 are covered fully, rows 47 and 52 not at all.
  const QImage pencil = renderShape(image, AnnotationTool::brush, blue, {30, 50}, {70, 50}, 1.0, 3.0);
  const QImage thin = renderShape(image, AnnotationTool::line, blue, {30, 50}, {70, 50}, 1.0, 3.0);
  EXPECT_TRUE(near(pixelUp(pencil, 50, 48), 0, 0, 255, 0));
  EXPECT_TRUE(near(pixelUp(pencil, 50, 51), 0, 0, 255, 0));
  EXPECT_TRUE(near(pixelUp(pencil, 50, 52), 255, 255, 255, 0));
  EXPECT_FALSE(near(pixelUp(thin, 50, 48), 0, 0, 255, 0));
}

TEST(RenderShape, PointsFollowTheZoomButWidthsDoNot) {
  const QImage image = filledImage(100, 100);
  const QImage out = renderShape(image, AnnotationTool::line, blue, {20, 100}, {140, 100}, 2.0, 2.0);
  EXPECT_TRUE(near(pixelUp(out, 40, 49), 0, 0, 255, 0));
  EXPECT_TRUE(near(pixelUp(out, 40, 50), 0, 0, 255, 0));
  EXPECT_TRUE(near(pixelUp(out, 40, 48), 255, 255, 255, 0));
  EXPECT_TRUE(near(pixelUp(out, 40, 51), 255, 255, 255, 0));
  EXPECT_TRUE(near(pixelUp(out, 75, 50), 255, 255, 255, 0));
}

TEST(RenderShape, ToolsThatDrawNoShapeCopyTheImage) {
  const QImage image = filledImage(30, 20, Qt::darkGreen);
  for (auto tool : {AnnotationTool::none, AnnotationTool::text, AnnotationTool::counter}) {
    EXPECT_EQ(renderShape(image, tool, blue, {1, 1}, {20, 15}, 1.0, 3.0), image);
  }
  EXPECT_TRUE(renderShape(QImage(), AnnotationTool::rect, blue, {1, 1}, {20, 15}, 1.0, 3.0).isNull());
}

TEST(CounterBadge, RadiusIsAFiftiethOfTheShorterSideButAtLeast16) {
  EXPECT_EQ(counterBadgeRadius(800, 600), 16);
  EXPECT_EQ(counterBadgeRadius(3000, 2000), 40);
  EXPECT_EQ(counterBadgeRadius(2000, 850), 17);
  EXPECT_EQ(counterBadgeRadius(10, 10), 16);
}

TEST(CounterBadge, RedDiscWithWhiteRingAndNumberAtTheZoomedPoint) {
  const QImage image = filledImage(200, 200);
  const QImage one = renderCounterBadge(image, 1, {100, 100}, 2.0);  // centre (50, 50), radius 16
  // Fill (0.95, 0.3, 0.2) left of the label; the ring's inner half is white at 90 % over it.
  EXPECT_TRUE(near(pixelUp(one, 38, 50), 242, 77, 51)) << describe(pixelUp(one, 38, 50));
  EXPECT_TRUE(near(pixelUp(one, 34, 50), 254, 237, 235, 3)) << describe(pixelUp(one, 34, 50));
  EXPECT_TRUE(near(pixelUp(one, 31, 50), 255, 255, 255, 0));
  EXPECT_TRUE(near(pixelUp(one, 50, 69), 255, 255, 255, 0));
  // The number is white and sits around the centre.
  int whiteNearCentre = 0;
  for (int y = 42; y <= 58; ++y) {
    for (int x = 44; x <= 56; ++x) whiteNearCentre += near(pixelUp(one, x, y), 255, 255, 255, 10) ? 1 : 0;
  }
  EXPECT_GT(whiteNearCentre, 10);
  EXPECT_NE(one, renderCounterBadge(image, 2, {100, 100}, 2.0));
}

TEST(TextLabel, FontSizeRule) {
  const std::pair<double, double> cases[] = {{1.0, 24}, {0.5, 48}, {2.0, 24}, {0.1, 240}, {0.25, 96}, {4.0, 24}};
  for (auto [zoom, size] : cases) EXPECT_DOUBLE_EQ(textLabelFontSize(zoom), size) << zoom;
}

// Rows (counted from the bottom) of the label's dark background in column x.
std::pair<int, int> darkRows(const QImage& image, int x) {
  int low = -1;
  int high = -1;
  for (int y = 0; y < image.height(); ++y) {
    if (qRed(pixelUp(image, x, y)) < 120) {
      if (low < 0) low = y;
      high = y;
    }
  }
  return {low, high};
}

TEST(TextLabel, ClickedPointIsTheLabelsTopLeftCorner) {
  const QImage image = filledImage(300, 300);
  const QImage out = renderTextLabel(image, "Hi", {50, 250}, 1.0);
  // Black at 70 % over white, left of the text (which starts 4 pixels in).
  EXPECT_TRUE(near(pixelUp(out, 51, 240), 77, 77, 77)) << describe(pixelUp(out, 51, 240));
  EXPECT_TRUE(near(pixelUp(out, 49, 240), 255, 255, 255, 0));
  const auto [low, high] = darkRows(out, 58);
  EXPECT_EQ(high, 251);  // the background reaches 2 pixels above the point
  const int textHeight = high + 1 - low - 6;
  EXPECT_GT(textHeight, 24);  // the line height of a 24-pixel font
  EXPECT_LT(textHeight, 36);
  // White text inside the label.
  int white = 0;
  for (int y = low; y <= high; ++y) {
    for (int x = 54; x < 80; ++x) white += near(pixelUp(out, x, y), 255, 255, 255, 10) ? 1 : 0;
  }
  EXPECT_GT(white, 20);

  // At zoom 0.5 the point is at (100, 500) pixels and the font is twice as large.
  const QImage big = filledImage(300, 600);
  const QImage half = renderTextLabel(big, "Hi", {50, 250}, 0.5);
  const auto [lowHalf, highHalf] = darkRows(half, 108);
  EXPECT_EQ(highHalf, 501);
  EXPECT_NEAR(highHalf + 1 - lowHalf - 6, 2 * textHeight, 3);
}

TEST(PresetColors, FourTagsAndNothingElse) {
  EXPECT_EQ(presetColor(0), QColor(255, 59, 48));
  EXPECT_EQ(presetColor(3), QColor(0, 0, 0));
  EXPECT_TRUE(presetColor(1).has_value());
  EXPECT_TRUE(presetColor(2).has_value());
  EXPECT_FALSE(presetColor(4).has_value());
  EXPECT_FALSE(presetColor(-1).has_value());
}

}  // namespace
}  // namespace rollagram::editor
