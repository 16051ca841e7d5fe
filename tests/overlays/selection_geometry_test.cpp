#include "overlays/selection_geometry.h"

#include <gtest/gtest.h>

namespace rollagram::overlays {
namespace {

TEST(SelectionGeometry, BothSidesMustExceedTheThreshold) {
  EXPECT_FALSE(exceedsThreshold(QRectF(0, 0, 50, 200)));
  EXPECT_FALSE(exceedsThreshold(QRectF(0, 0, 200, 50)));
  EXPECT_TRUE(exceedsThreshold(QRectF(0, 0, 51, 51)));
  EXPECT_EQ(dragRect(QPointF(100, 300), QPointF(40, 320)), QRectF(40, 300, 60, 20));
}

TEST(SelectionGeometry, ButtonBarGoesBelowUnlessThereIsNoRoom) {
  // y grows upwards: below the selection is a smaller y.
  const ButtonBar below = buttonBar(QRectF(100, 200, 300, 100));
  EXPECT_EQ(below.bar, QRectF(125, 158, 250, 32));
  EXPECT_EQ(below.startButton, QRectF(125, 158, 121, 32));
  EXPECT_EQ(below.copyButton, QRectF(254, 158, 121, 32));
  EXPECT_EQ(keyHintY(below), 140);

  // Bottom 30 points above the screen bottom: barY = 30 - 42 < 10, so the bar sits above.
  const ButtonBar above = buttonBar(QRectF(100, 30, 300, 100));
  EXPECT_EQ(above.bar, QRectF(125, 140, 250, 32));
  EXPECT_EQ(keyHintY(above), 122);
  // A bar low on the screen puts the key hint over it.
  const ButtonBar low = buttonBar(QRectF(100, 80, 300, 100));
  EXPECT_EQ(low.bar.top(), 38);
  EXPECT_EQ(keyHintY(low), 38 + 32 + 6);
}

TEST(SelectionGeometry, ButtonBarStaysOnTheScreenItIsGiven) {
  const QSizeF screen(1920, 1080);
  struct Case {
    QRectF selection;
    QRectF bar;
  } cases[] = {
      {{100, 200, 300, 100}, {125, 158, 250, 32}},   // room below: as without the screen
      {{100, 30, 300, 100}, {125, 140, 250, 32}},    // room above only
      {{0, 0, 1920, 1080}, {835, 10, 250, 32}},      // the whole screen: inside, at its bottom
      {{300, 20, 500, 1050}, {425, 30, 250, 32}},    // neither below nor above: inside
      {{-40, 500, 120, 200}, {10, 458, 250, 32}},    // at the left edge: moved right onto the screen
      {{1850, 500, 70, 200}, {1660, 458, 250, 32}},  // at the right edge: moved left
  };
  for (const Case& c : cases) {
    EXPECT_EQ(buttonBar(c.selection, screen).bar, c.bar) << describeRect(c.selection).toStdString();
  }
  // The buttons answer where they are drawn.
  EXPECT_EQ(hitTest(QRectF(0, 0, 1920, 1080), QPointF(900, 20), kHitRadius, screen), Handle::confirm);
  EXPECT_EQ(hitTest(QRectF(0, 0, 1920, 1080), QPointF(1000, 20), kHitRadius, screen), Handle::copy);
}

TEST(SelectionGeometry, KeptOnScreenSlidesAMovedSelectionBackAndCutsAResizedOne) {
  const QSizeF screen(1920, 1080);
  struct Case {
    QRectF selection;
    bool moved;
    QRectF kept;
  } cases[] = {
      {{100, 100, 400, 300}, true, {100, 100, 400, 300}},     // on the screen: unchanged
      {{1700, 100, 400, 300}, true, {1520, 100, 400, 300}},   // past the right edge: back, whole
      {{-50, -20, 400, 300}, true, {0, 0, 400, 300}},         // past the bottom-left corner
      {{100, 900, 400, 300}, true, {100, 780, 400, 300}},     // past the top
      {{1700, 100, 400, 300}, false, {1700, 100, 220, 300}},  // resized past the edge: cut there
      {{-10, -10, 1940, 1100}, false, {0, 0, 1920, 1080}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keptOnScreen(c.selection, screen, c.moved), c.kept) << describeRect(c.selection).toStdString();
  }
}

TEST(SelectionGeometry, HitTestTable) {
  const QRectF s(100, 200, 300, 200);  // x 100..400, y 200..400
  struct Case {
    QPointF point;
    Handle expected;
  };
  const Case cases[] = {
      {{100, 400}, Handle::tl},   {{400, 400}, Handle::tr},     {{100, 200}, Handle::bl},
      {{400, 200}, Handle::br},   {{95, 300}, Handle::l},       {{405, 300}, Handle::r},
      {{250, 410}, Handle::t},    {{250, 190}, Handle::b},      {{250, 300}, Handle::move},
      {{84, 300}, Handle::none},  // exactly hitRadius from the left edge: not near it
      {{85, 300}, Handle::l},     {{250, 500}, Handle::none},   {{200, 160}, Handle::confirm},
      {{300, 160}, Handle::copy}, {{250.5, 160}, Handle::none},  // the gap between the buttons
      {{116, 300}, Handle::move},                                // band edge is strict too
      {{400, 300}, Handle::r},    {{399.5, 399.5}, Handle::tr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hitTest(s, c.point), c.expected) << c.point.x() << "," << c.point.y();
  }
  EXPECT_EQ(hitTest(std::nullopt, QPointF(1, 1)), Handle::none);
}

TEST(SelectionGeometry, NarrowSelectionPrefersTheLeftEdge) {
  // Both edges within reach: the left edge wins, and the right one is not offered.
  const QRectF narrow(100, 100, 20, 200);
  EXPECT_EQ(hitTest(narrow, QPointF(110, 200)), Handle::l);
}

TEST(SelectionGeometry, AdjustingKeepsTheMinimumAndPinsTheOppositeEdges) {
  const QRectF s(100, 100, 120, 200);  // maxX 220, maxY 300
  struct Case {
    Handle handle;
    QPointF delta;
    QRectF expected;
  };
  const Case cases[] = {
      {Handle::move, {30, -20}, QRectF(130, 80, 120, 200)},
      {Handle::tl, {100, 0}, QRectF(170, 100, 50, 200)},  // right edge pinned, width 50
      {Handle::tl, {-10, 20}, QRectF(90, 100, 130, 220)},
      {Handle::tl, {0, -500}, QRectF(100, 100, 120, 50)},
      {Handle::t, {40, 30}, QRectF(100, 100, 120, 230)},
      {Handle::tr, {-200, -200}, QRectF(100, 100, 50, 50)},
      {Handle::l, {80, 99}, QRectF(170, 100, 50, 200)},
      {Handle::r, {15, 99}, QRectF(100, 100, 135, 200)},
      {Handle::bl, {10, 20}, QRectF(110, 120, 110, 180)},
      {Handle::bl, {500, 500}, QRectF(170, 250, 50, 50)},  // top-right corner pinned
      {Handle::b, {40, 180}, QRectF(100, 250, 120, 50)},
      {Handle::br, {-100, -40}, QRectF(100, 60, 50, 240)},
      {Handle::none, {10, 10}, s},
      {Handle::confirm, {10, 10}, s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(adjustedRect(c.handle, s, c.delta), c.expected) << int(c.handle);
  }
}

TEST(SelectionGeometry, MagnifierFlipsAwayFromFarEdges) {
  const QSizeF view(1920, 1080);
  EXPECT_EQ(magnifierOrigin(QPointF(500, 500), view), QPointF(524, 524));
  // Near the right edge it goes left of the pointer; near the top it goes below.
  EXPECT_EQ(magnifierOrigin(QPointF(1850, 500), view), QPointF(1706, 524));
  EXPECT_EQ(magnifierOrigin(QPointF(500, 1000), view), QPointF(524, 856));
  // 1776 + 24 + 120 = 1920 still fits; one more point does not.
  EXPECT_EQ(magnifierOrigin(QPointF(1776, 0), view).x(), 1800);
  EXPECT_EQ(magnifierOrigin(QPointF(1777, 0), view).x(), 1633);
  // Flipped near a small view's origin, it is kept on the view.
  EXPECT_EQ(magnifierOrigin(QPointF(100, 100), QSizeF(200, 200)), QPointF(0, 0));
}

TEST(SelectionGeometry, TextsAndConversions) {
  EXPECT_EQ(sizeText(QRectF(0, 0, 640.9, 480.2)), QStringLiteral("640×480"));
  EXPECT_EQ(describeRect(QRectF(10, 20.5, 640, 480)), QStringLiteral("(10.0, 20.5, 640.0, 480.0)"));
  const QRectF screen(1920, 0, 1280, 1024);
  EXPECT_EQ(toGlobal(QRectF(10, 20, 30, 40), screen), QRectF(1930, 20, 30, 40));
  EXPECT_EQ(toView(QRectF(1930, 20, 30, 40), screen), QRectF(10, 20, 30, 40));
}

}  // namespace
}  // namespace rollagram::overlays
