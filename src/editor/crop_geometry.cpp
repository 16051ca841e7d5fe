#include "editor/crop_geometry.h"

#include <algorithm>
#include <cmath>

namespace rollagram::editor {

namespace {

double maxX(const QRectF& r) { return r.x() + r.width(); }
double maxY(const QRectF& r) { return r.y() + r.height(); }

// Minimum edges inside, maximum edges outside.
bool contains(const QRectF& r, QPointF p) {
  return p.x() >= r.x() && p.x() < maxX(r) && p.y() >= r.y() && p.y() < maxY(r);
}

}  // namespace

QRectF initialCropRect(QSizeF overlaySize) {
  return QRectF(20, 20, overlaySize.width() - 40, overlaySize.height() - 40);
}

QRectF initialCropRect(QSizeF overlaySize, const QRectF& imageFrame) {
  const QRectF inset = initialCropRect(overlaySize).intersected(imageFrame);
  if (inset.width() >= cropMinimumSide && inset.height() >= cropMinimumSide) return inset;
  return imageFrame.intersected(QRectF(QPointF(0, 0), overlaySize));
}

CropDrag cropHitTest(const QRectF& r, QPointF p) {
  const double h = cropHitRadius;
  const bool nearL = std::abs(p.x() - r.x()) < h;
  const bool nearR = std::abs(p.x() - maxX(r)) < h;
  const bool nearT = std::abs(p.y() - maxY(r)) < h;
  const bool nearB = std::abs(p.y() - r.y()) < h;
  const bool innerX = r.x() + h < p.x() && p.x() < maxX(r) - h;
  const bool innerY = r.y() + h < p.y() && p.y() < maxY(r) - h;
  if (nearL && nearT) return CropDrag::tl;
  if (nearR && nearT) return CropDrag::tr;
  if (nearL && nearB) return CropDrag::bl;
  if (nearR && nearB) return CropDrag::br;
  if (nearL && innerY) return CropDrag::l;
  if (nearR && innerY) return CropDrag::r;
  if (nearT && innerX) return CropDrag::t;
  if (nearB && innerX) return CropDrag::b;
  if (contains(r, p)) return CropDrag::move;
  return CropDrag::none;
}

QRectF cropDragged(CropDrag mode, const QRectF& original, QPointF start, QPointF p, QSizeF overlaySize) {
  return cropDragged(mode, original, start, p, QRectF(QPointF(0, 0), overlaySize));
}

QRectF cropDragged(CropDrag mode, const QRectF& original, QPointF start, QPointF p, const QRectF& bounds) {
  const double dx = p.x() - start.x();
  const double dy = p.y() - start.y();
  const double x0 = original.x(), y0 = original.y(), w0 = original.width(), h0 = original.height();
  double x = x0, y = y0, w = w0, h = h0;
  const bool left = mode == CropDrag::l || mode == CropDrag::tl || mode == CropDrag::bl;
  const bool right = mode == CropDrag::r || mode == CropDrag::tr || mode == CropDrag::br;
  const bool top = mode == CropDrag::t || mode == CropDrag::tl || mode == CropDrag::tr;
  const bool bottom = mode == CropDrag::b || mode == CropDrag::bl || mode == CropDrag::br;
  if (mode == CropDrag::move) {
    x = x0 + dx;
    y = y0 + dy;
  } else if (!left && !right && !top && !bottom) {
    return original;
  }
  if (left) {
    x = x0 + dx;
    w = w0 - dx;
  }
  if (right) w = w0 + dx;
  if (top) h = h0 + dy;
  if (bottom) {
    y = y0 + dy;
    h = h0 - dy;
  }
  // Shrinking past the minimum keeps the opposite edge where it was.
  if (w < cropMinimumSide) {
    w = cropMinimumSide;
    if (left) x = x0 + w0 - cropMinimumSide;
  }
  if (h < cropMinimumSide) {
    h = cropMinimumSide;
    if (bottom) y = y0 + h0 - cropMinimumSide;
  }
  // Bounds smaller than the minimum (a tiny image) keep the rectangle on them as far as it goes.
  const double side = std::min({cropMinimumSide, bounds.width(), bounds.height()});
  const double maxRight = bounds.x() + bounds.width();
  const double maxTop = bounds.y() + bounds.height();
  x = std::max(bounds.x(), std::min(x, maxRight - side));
  y = std::max(bounds.y(), std::min(y, maxTop - side));
  if (x + w > maxRight) w = maxRight - x;
  if (y + h > maxTop) h = maxTop - y;
  return QRectF(x, y, w, h);
}

}  // namespace rollagram::editor
