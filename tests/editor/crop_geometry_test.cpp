#include "editor/crop_geometry.h"

#include <gtest/gtest.h>

#include "editor/image_ops.h"

namespace rollagram::editor {
namespace {

const QSizeF overlay(800, 600);
const QRectF rect(100, 100, 400, 300);  // x 100–500, y 100–400

TEST(CropHitTest, CornersWinOverEdgesAndEdgesNeedTheInnerSpan) {
  const std::pair<QPointF, CropDrag> cases[] = {
      {{105, 395}, CropDrag::tl},   {{495, 405}, CropDrag::tr},   {{90, 110}, CropDrag::bl},
      {{510, 90}, CropDrag::br},    {{110, 250}, CropDrag::l},    {{485, 250}, CropDrag::r},
      {{300, 414}, CropDrag::t},    {{300, 86}, CropDrag::b},     {{300, 250}, CropDrag::move},
      {{116, 250}, CropDrag::move}, {{84, 250}, CropDrag::none},  {{300, 416}, CropDrag::none},
      {{100, 116}, CropDrag::move}, {{116, 100}, CropDrag::move},  // exactly the radius: not near
      {{600, 250}, CropDrag::none},
  };
  for (const auto& [p, mode] : cases) EXPECT_EQ(cropHitTest(rect, p), mode) << p.x() << "," << p.y();
}

TEST(CropDragged, ModesMoveTheirEdgesWithinMinimumAndOverlay) {
  struct Case {
    CropDrag mode;
    QPointF to;
    QRectF expected;
  } cases[] = {
      {CropDrag::move, {350, 260}, QRectF(150, 110, 400, 300)},
      {CropDrag::l, {330, 250}, QRectF(130, 100, 370, 300)},
      {CropDrag::r, {330, 250}, QRectF(100, 100, 430, 300)},
      {CropDrag::t, {300, 200}, QRectF(100, 100, 400, 250)},
      {CropDrag::b, {300, 200}, QRectF(100, 50, 400, 350)},
      {CropDrag::tr, {350, 270}, QRectF(100, 100, 450, 320)},
      // The left handle dragged past the right edge stops at 50 wide with the right edge fixed.
      {CropDrag::l, {900, 250}, QRectF(450, 100, 50, 300)},
      // The top handle dragged below the bottom edge stops at 50 high with the bottom fixed.
      {CropDrag::t, {300, -400}, QRectF(100, 100, 400, 50)},
      {CropDrag::b, {300, 700}, QRectF(100, 350, 400, 50)},
      // Moved into the right side of the overlay: the origin stops at W − 50 and the width is cut.
      {CropDrag::move, {900, 250}, QRectF(700, 100, 100, 300)},
      {CropDrag::move, {1300, 250}, QRectF(750, 100, 50, 300)},
      {CropDrag::move, {-300, -300}, QRectF(0, 0, 400, 300)},
      {CropDrag::none, {900, 900}, rect},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cropDragged(c.mode, rect, {300, 250}, c.to, overlay), c.expected) << int(c.mode);
  }
}

TEST(CropConfirm, UnchangedOverlayCutsTwentyPointsOffALargeImage) {
  // A 2000 × 1500 image at zoom 0.4 fills an 800 × 600 document: 50 pixels go from every side.
  const QRectF frame(0, 0, 800, 600);
  const QRectF pixels = cropRectInImagePixels(initialCropRect(frame.size()), frame, 0.4);
  EXPECT_EQ(pixels, QRectF(50, 50, 1900, 1400));

  // A small image centred in a larger document is returned whole.
  const QImage small(300, 200, QImage::Format_ARGB32_Premultiplied);
  const QRectF smallFrame(250, 200, 300, 200);
  const QRectF cut = cropRectInImagePixels(initialCropRect(QSizeF(800, 600)), smallFrame, 1.0);
  EXPECT_EQ(applyCrop(small, cut).size(), QSize(300, 200));
}

// A small image centred in a larger window: the rectangle starts on the image, not on the empty
// space around it, and drags keep it there; a large image keeps the 20-point inset.
TEST(CropOnTheImage, StartsAndStaysOnTheImage) {
  const QSizeF overlay(800, 600);
  const QRectF image(250, 200, 300, 200);
  EXPECT_EQ(initialCropRect(overlay, image), image);
  EXPECT_EQ(initialCropRect(overlay, QRectF(0, 0, 800, 600)), QRectF(20, 20, 760, 560));
  EXPECT_EQ(initialCropRect(overlay, QRectF(0, 0, 800, 1500)), QRectF(20, 20, 760, 560));   // taller than the view
  EXPECT_EQ(initialCropRect(overlay, QRectF(380, 290, 30, 20)), QRectF(380, 290, 30, 20));  // smaller than 50

  const struct {
    CropDrag mode;
    QPointF to;
    QRectF expected;
  } cases[] = {
      {CropDrag::move, {900, 250}, QRectF(500, 250, 50, 150)},
      {CropDrag::move, {-300, -300}, QRectF(250, 200, 300, 200)},
      {CropDrag::l, {0, 250}, QRectF(250, 200, 300, 200)},
      {CropDrag::tr, {900, 900}, QRectF(250, 200, 300, 200)},
      {CropDrag::bl, {400, 300}, QRectF(400, 300, 150, 100)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cropDragged(c.mode, image, {250, 200}, c.to, image), c.expected) << int(c.mode);
  }
}

}  // namespace
}  // namespace rollagram::editor
