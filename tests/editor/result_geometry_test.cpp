#include "editor/result_geometry.h"

#include <gtest/gtest.h>

namespace rollagram::editor {
namespace {

TEST(ResultWindowFit, TheImageAtNaturalSizeWithinTheToolbarsWidthAndTheScreen) {
  // Toolbar 900 wide, 44 + 2 of chrome, scroll bars 16, on a 1920 × 1080 screen (at most 1728 × 972).
  const struct {
    QSize image;
    QSize window;
    double zoom;
  } cases[] = {
      {{480, 410}, {900, 456}, 1.0},               // narrower than the toolbar: its width, the image's height
      {{1200, 700}, {1202, 746}, 1.0},             // wider: the image's width and height plus the frames
      {{1200, 926}, {1202, 972}, 1.0},             // exactly the screen's share: no scroll bar yet
      {{1200, 927}, {1218, 972}, 1.0},             // one row more: room for the vertical scroll bar beside it
      {{3452, 100}, {1728, 96}, 0.5},              // too wide: fitted to the width, height scaled with it
      {{2600, 5000}, {1728, 972}, 1710.0 / 2600},  // fitted to what the scroll bar leaves
      {{40000, 20}, {1728, 48}, 0.1},              // the zoom stops at 10 %
  };
  for (const auto& c : cases) {
    const ResultWindowFit fit = resultWindowFit(c.image, QSizeF(1920, 1080), 900, 46, 16);
    EXPECT_EQ(fit.size, c.window) << c.image.width() << "x" << c.image.height();
    EXPECT_DOUBLE_EQ(fit.zoom, c.zoom) << c.image.width() << "x" << c.image.height();
  }
}

TEST(ResultZoom, FitsWithinItsLimits) {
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
