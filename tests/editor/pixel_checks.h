#pragma once

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <string>

namespace rollagram::editor::test {

// The pixel at (x, y) counted from the bottom-left pixel, as the editor's drawing coordinates are.
inline QRgb pixelUp(const QImage& image, int x, int yUp) { return image.pixel(x, image.height() - 1 - yUp); }

inline QImage filledImage(int width, int height, QColor colour = Qt::white) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

// True when every channel of `actual` is within `tolerance` of the expected opaque colour.
inline bool near(QRgb actual, int r, int g, int b, int tolerance = 2) {
  return std::abs(qRed(actual) - r) <= tolerance && std::abs(qGreen(actual) - g) <= tolerance &&
         std::abs(qBlue(actual) - b) <= tolerance && qAlpha(actual) == 255;
}

inline std::string describe(QRgb c) {
  return "(" + std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," + std::to_string(qBlue(c)) + "," +
         std::to_string(qAlpha(c)) + ")";
}

}  // namespace rollagram::editor::test
