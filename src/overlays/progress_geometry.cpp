#include "overlays/progress_geometry.h"

#include <algorithm>
#include <cmath>

namespace rollagram::overlays {

QRect previewPlacement(const QRect& available, const QRect& region) {
  const int w = kPreviewSize.width(), h = kPreviewSize.height(), m = kPreviewMargin;
  const int right = available.x() + available.width() - w - m;
  const int bottom = available.y() + available.height() - h - m;
  const int left = available.x() + m;
  const int top = available.y() + m;
  const QRect corners[] = {QRect(right, bottom, w, h), QRect(left, bottom, w, h), QRect(right, top, w, h),
                           QRect(left, top, w, h)};
  for (const QRect& corner : corners) {
    if (!corner.intersects(region)) return corner;
  }
  return corners[0];
}

bool previewDrawsFrame(int frameCount) { return frameCount <= 2 || frameCount % 3 == 0; }

QSize previewImageSize(QSize imageSize) {
  if (imageSize.isEmpty()) return QSize();
  const double s = std::min({1.0, 480.0 / imageSize.width(), 480.0 / imageSize.height()});
  return QSize(static_cast<int>(std::floor(imageSize.width() * s)),
               static_cast<int>(std::floor(imageSize.height() * s)));
}

QString minutesAndSeconds(double seconds) {
  const long long whole = static_cast<long long>(std::floor(std::max(0.0, seconds)));
  return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

QRect borderWindowRect(const QRect& region) {
  return region.adjusted(-kBorderLineWidth, -kBorderLineWidth, kBorderLineWidth, kBorderLineWidth);
}

}  // namespace rollagram::overlays
