#include "editor/image_ops.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <vector>

namespace rollagram::editor {

QImage applyCrop(const QImage& image, const QRectF& rect) {
  if (image.isNull()) return {};
  const QRectF bounds(0, 0, image.width(), image.height());
  const QRectF cut = rect.normalized().intersected(bounds);
  if (!(cut.width() > 0) || !(cut.height() > 0)) return {};
  const int x0 = int(std::floor(cut.left()));
  const int y0 = int(std::floor(cut.top()));
  const int x1 = int(std::ceil(cut.right()));
  const int y1 = int(std::ceil(cut.bottom()));
  return image.copy(QRect(x0, y0, x1 - x0, y1 - y0));
}

QRectF cropRectInImagePixels(const QRectF& cropRect, const QRectF& imageFrame, double zoom) {
  // Overlay rectangles have y upwards, so the top of the crop is its larger y.
  const double x = (cropRect.left() - imageFrame.left()) / zoom;
  const double y = (imageFrame.top() + imageFrame.height() - (cropRect.top() + cropRect.height())) / zoom;
  return QRectF(x, y, cropRect.width() / zoom, cropRect.height() / zoom);
}

namespace {

QRect brushRect(const QImage& image, double x, double y) {
  const int rx = std::max(0, int(std::trunc(x - mosaicBrushRadius)));
  const int ry = std::max(0, int(std::trunc(y - mosaicBrushRadius)));
  const int rw = std::min(2 * mosaicBrushRadius, image.width());
  const int rh = std::min(2 * mosaicBrushRadius, image.height());
  return QRect(rx, ry, rw, rh);
}

}  // namespace

QImage pixelateAt(const QImage& image, double x, double y) {
  if (image.isNull()) return image;
  return pixelateRegion(image, brushRect(image, x, y));
}

QRect pixelateAtInPlace(QImage& image, double x, double y) {
  if (image.isNull()) return {};
  return pixelateRegionInPlace(image, brushRect(image, x, y));
}

namespace {

// floor((2k + 1) * num / (2 * den)) for k >= 0: the nearest sample of a pixel centre.
int nearestIndex(int k, int num, int den) { return int((qint64(2 * k + 1) * num) / (qint64(2) * den)); }

}  // namespace

QImage pixelateRegion(const QImage& image, const QRect& rect) {
  if (image.isNull()) return image;
  QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (pixelateRegionInPlace(out, rect).isEmpty()) return image;
  return out;
}

namespace {

// The 12-pixel grid area a pixelation of `rect` samples and replaces (bottom-left origin), and the
// part of it on the image.
struct MosaicArea {
  QRect area;
  QRect cut;
};

MosaicArea mosaicArea(QSize imageSize, const QRect& rect) {
  const int block = mosaicBlockSize;
  const int ex = block * (rect.x() / block);
  const int ey = block * (rect.y() / block);
  const int ew = std::min(block * (rect.width() / block) + 2 * block, imageSize.width() - ex);
  const int eh = std::min(block * (rect.height() / block) + 2 * block, imageSize.height() - ey);
  if (ew <= 0 || eh <= 0) return {};
  const QRect area(ex, ey, ew, eh);
  return {area, area.intersected(QRect(QPoint(0, 0), imageSize))};
}

QRect storedArea(QSize imageSize, const QRect& cut) {
  if (cut.isEmpty()) return {};
  return QRect(cut.x(), imageSize.height() - cut.y() - cut.height(), cut.width(), cut.height());
}

}  // namespace

QRect pixelatedArea(QSize imageSize, const QRect& rect) {
  return storedArea(imageSize, mosaicArea(imageSize, rect).cut);
}

QRect pixelatedAreaAt(const QImage& image, double x, double y) {
  if (image.isNull()) return {};
  return pixelatedArea(image.size(), brushRect(image, x, y));
}

QRect pixelateRegionInPlace(QImage& image, const QRect& rect) {
  if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied) return {};
  const int block = mosaicBlockSize;
  const int height = image.height();
  const MosaicArea mosaic = mosaicArea(image.size(), rect);
  // The part of the area that lies on the image is what gets sampled.
  const QRect cut = mosaic.cut;
  if (cut.isEmpty()) return {};
  const int ex = mosaic.area.x();
  const int ey = mosaic.area.y();
  const int ew = mosaic.area.width();
  const int eh = mosaic.area.height();
  const int sw = std::max(1, ew / block);
  const int sh = std::max(1, eh / block);

  // Rows are stored top-down; these positions count from the bottom row.
  const QImage& source = image;
  auto pixel = [&](int x, int yUp) { return reinterpret_cast<const QRgb*>(source.constScanLine(height - 1 - yUp))[x]; };
  std::vector<QRgb> small(size_t(sw) * size_t(sh));
  for (int j = 0; j < sh; ++j) {
    for (int i = 0; i < sw; ++i) {
      const int sx = cut.x() + nearestIndex(i, cut.width(), sw);
      const int sy = cut.y() + nearestIndex(j, cut.height(), sh);
      small[size_t(j) * size_t(sw) + size_t(i)] = pixel(sx, sy);
    }
  }

  // Each block replaces what was there, so a transparent sample cannot let the original show through.
  for (int y = cut.top(); y <= cut.bottom(); ++y) {
    const int j = nearestIndex(y - ey, sh, eh);
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(height - 1 - y));
    for (int x = cut.left(); x <= cut.right(); ++x) {
      row[x] = small[size_t(j) * size_t(sw) + size_t(nearestIndex(x - ex, sw, ew))];
    }
  }
  return storedArea(image.size(), cut);
}

}  // namespace rollagram::editor
