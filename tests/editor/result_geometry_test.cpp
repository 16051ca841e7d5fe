#include "editor/result_geometry.h"

#include <gtest/gtest.h>

namespace rollagram::editor {
namespace {

TEST(ResultWindowSize, WidthHasAMinimumAndHeightFollowsTheScreen) {
  EXPECT_EQ(resultWindowSize(QRectF(0, 0, 1200, 800)), QSizeF(820, 720));
  EXPECT_EQ(resultWindowSize(QRectF(0, 25, 2000, 1000)), QSizeF(1240, 900));
  EXPECT_EQ(resultWindowSize(std::nullopt), QSizeF(0.62 * 1440, 810));
}

TEST(ResultZoom, OpensAtTheFittingZoomWithinItsLimits) {
  EXPECT_DOUBLE_EQ(initialResultZoom(820, 400), 1.0);    // small images at natural size
  EXPECT_DOUBLE_EQ(initialResultZoom(820, 10000), 0.1);  // not 0.0816
  EXPECT_DOUBLE_EQ(initialResultZoom(820, 1632), 0.5);   // (820 − 4) / 1632
  EXPECT_DOUBLE_EQ(fittingZoom(800, 1600), 0.5);
  EXPECT_DOUBLE_EQ(fittingZoom(800, 0), 1.0);
}

TEST(ResultZoom, StepsAndLabelsUpToFourAndDownToATenth) {
  std::vector<std::string> up;
  double zoom = 1.0;
  for (int i = 0; i < 8; ++i) up.push_back((zoom = zoomedIn(zoom), zoomLabelText(zoom).toStdString()));
  EXPECT_EQ(up, (std::vector<std::string>{"125%", "156%", "195%", "244%", "305%", "381%", "400%", "400%"}));

  std::vector<std::string> down;
  zoom = 1.0;
  for (int i = 0; i < 12; ++i) down.push_back((zoom = zoomedOut(zoom), zoomLabelText(zoom).toStdString()));
  EXPECT_EQ(down, (std::vector<std::string>{"80%", "64%", "51%", "40%", "32%", "26%", "20%", "16%", "13%", "10%", "10%",
                                            "10%"}));
  EXPECT_DOUBLE_EQ(zoom, 0.1);
  EXPECT_EQ(zoomLabelText(1.0), "100%");
}

TEST(ZoomLayout, SmallImagesAreCentredAndLargeOnesSizeTheDocument) {
  const ZoomLayout small = zoomLayout(QSizeF(400, 300), 1.0, QSizeF(816, 700));
  EXPECT_EQ(small.documentSize, QSizeF(816, 700));
  EXPECT_EQ(small.imageFrame, QRectF(208, 200, 400, 300));

  const ZoomLayout tall = zoomLayout(QSizeF(1000, 40000), 0.5, QSizeF(816, 700));
  EXPECT_EQ(tall.documentSize, QSizeF(816, 20000));
  EXPECT_EQ(tall.imageFrame, QRectF(158, 0, 500, 20000));
}

TEST(ResultWindowTitle, WidthTimesHeight) { EXPECT_EQ(resultWindowTitle(QSize(1280, 2400)), "1280×2400"); }

TEST(DragOut, StartsOnlyBeyondFivePointsOnEitherAxis) {
  const QPointF down(100, 100);
  EXPECT_FALSE(startsDragOut(down, {105, 95}));
  EXPECT_TRUE(startsDragOut(down, {105.5, 100}));
  EXPECT_TRUE(startsDragOut(down, {100, 94.5}));
  EXPECT_FALSE(startsDragOut(down, {104, 104}));  // each axis on its own, not the distance
}

}  // namespace
}  // namespace rollagram::editor
