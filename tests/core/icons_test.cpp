#include "core/icons.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

namespace rollagram::core {
namespace {

int paintedPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
  }
  return count;
}

// Every icon draws something inside its box, at both pixel ratios, in the colour asked for, and
// differs from every other icon.
TEST(IconsTest, EveryGlyphDrawsItsOwnShapeAtOneAndTwoDevicePixelsPerPoint) {
  const int last = int(Glyph::warning);
  std::vector<QImage> drawn;
  for (int g = 0; g <= last; ++g) {
    const QIcon icon = drawnIcon(Glyph(g), QColor(255, 0, 0));
    ASSERT_FALSE(icon.isNull());
    for (qreal ratio : {1.0, 2.0}) {
      const QImage image = icon.pixmap(QSize(24, 24), ratio).toImage().convertToFormat(QImage::Format_ARGB32);
      ASSERT_EQ(image.size(), QSize(24, 24) * ratio) << g;
      const int painted = paintedPixels(image);
      const int area = image.width() * image.height();
      EXPECT_GT(painted, area / 50) << "glyph " << g << " at " << ratio;
      EXPECT_LT(painted, area * 3 / 4) << "glyph " << g << " at " << ratio;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          const QRgb p = image.pixel(x, y);
          if (qAlpha(p) == 255) {
            ASSERT_TRUE(qRed(p) == 255 && qGreen(p) == 0 && qBlue(p) == 0) << g;
          }
        }
      }
      if (ratio == 1.0) drawn.push_back(image);
    }
  }
  for (int a = 0; a <= last; ++a) {
    for (int b = a + 1; b <= last; ++b) EXPECT_NE(drawn[a], drawn[b]) << a << " and " << b;
  }
}

}  // namespace
}  // namespace rollagram::core
