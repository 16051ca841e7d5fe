#include "capture/coordinates.h"

#include <gtest/gtest.h>

namespace rollagram::capture {
namespace {

using platform::DisplayInfo;

TEST(ScreenGeometry, RegionsFlipAgainstTheWholeScreenAndScaleToPixels) {
  struct Case {
    const char* name;
    QSize screen;
    double scale;
    QRectF region;  // points, bottom-left origin
    QRect pixels;   // top-left pixels
  };
  const Case cases[] = {
      {"single monitor", QSize(1920, 1080), 1.0, QRectF(10, 100, 400, 300), QRect(10, 680, 400, 300)},
      {"scale two", QSize(2880, 1800), 2.0, QRectF(0, 0, 400, 300), QRect(0, 1200, 800, 600)},
      // Two monitors side by side, the right one taller: a region at its top.
      {"second monitor", QSize(3200, 1440), 1.0, QRectF(2000, 1240, 300, 200), QRect(2000, 0, 300, 200)},
      {"fractional sizes truncate", QSize(1920, 1080), 2.0, QRectF(1.25, 10, 100.7, 50.3), QRect(3, 959, 201, 100)},
  };
  for (const auto& c : cases) {
    const ScreenGeometry geometry{c.screen, c.scale};
    EXPECT_EQ(geometry.toPixels(c.region), c.pixels) << c.name;
  }
}

TEST(ScreenGeometry, AnUnknownScreenIs900PointsHigh) {
  const ScreenGeometry geometry{QSize(), 1.0};
  EXPECT_EQ(geometry.heightPoints(), 900.0);
  EXPECT_EQ(geometry.toTopLeftPoints(QRectF(0, 100, 50, 300)), QRectF(0, 500, 50, 300));
}

TEST(ChooseDisplay, PointerFirstThenLargestAreaThenEarliest) {
  const DisplayInfo left{1, "L", QRect(0, 0, 1920, 1080), true};
  const DisplayInfo right{2, "R", QRect(1920, 0, 1280, 1440), false};
  const DisplayInfo sameArea{3, "S", QRect(0, 1080, 1080, 1920), false};
  struct Case {
    const char* name;
    std::vector<DisplayInfo> displays;
    QPoint pointer;
    std::optional<std::size_t> chosen;
  };
  const Case cases[] = {
      {"pointer on the second", {left, right}, QPoint(2500, 1300), 1},
      {"pointer on the first", {left, right}, QPoint(5, 5), 0},
      {"outside all: the largest", {right, left}, QPoint(-50, -50), 1},
      {"outside all, equal areas: the first listed", {sameArea, left}, QPoint(5000, 5000), 0},
      {"no display", {}, QPoint(0, 0), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(chooseDisplay(c.displays, c.pointer), c.chosen) << c.name;
}

TEST(FormatNumber, AtLeastOneDecimalPlace) {
  EXPECT_EQ(formatNumber(1440), "1440.0");
  EXPECT_EQ(formatNumber(0), "0.0");
  EXPECT_EQ(formatNumber(-12), "-12.0");
  EXPECT_EQ(formatNumber(0.5), "0.5");
  EXPECT_EQ(formatNumber(12.25), "12.25");
  EXPECT_EQ(formatRect(QRectF(0, 0, 1440, 900)), "(0.0, 0.0, 1440.0, 900.0)");
  EXPECT_EQ(formatPoint(QPointF(3.5, 7)), "(3.5, 7.0)");
}

}  // namespace
}  // namespace rollagram::capture
