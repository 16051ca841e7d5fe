#include "editor/pin_geometry.h"

#include <algorithm>

namespace rollagram::editor {

QPointF pinOrigin(std::optional<QRectF> visibleFrame, QSize imageSize) {
  const QRectF frame = visibleFrame.value_or(QRectF(0, 0, 1440, 900));
  return QPointF(frame.center().x() - imageSize.width() / 2.0, frame.center().y() - imageSize.height() / 2.0);
}

double pinOpacityAfterWheel(double opacity, double deltaY) {
  return std::clamp(opacity + 0.05 * deltaY, minPinOpacity, 1.0);
}

PinScaleRange pinScaleRange(QSize imageSize) {
  const double longest = std::max(1, std::max(imageSize.width(), imageSize.height()));
  const double max = std::min(maxPinScale, maxPinWindowSide / longest);
  return {std::min(minPinScale, max), max};
}

double initialPinScale(QSize imageSize) { return std::min(1.0, pinScaleRange(imageSize).max); }

PinZoom pinZoomAboutPointer(double scale, double deltaY, QPointF pointer, QPointF origin, QSize imageSize) {
  const double factor = deltaY > 0 ? 1.1 : 1 / 1.1;
  const PinScaleRange range = pinScaleRange(imageSize);
  const double newScale = std::clamp(scale * factor, range.min, range.max);
  const double ratio = newScale / scale;
  const QPointF newOrigin = pointer - ratio * (pointer - origin);
  return {newScale, QRectF(newOrigin, QSizeF(imageSize.width() * newScale, imageSize.height() * newScale))};
}

QuickAccessLayout quickAccessLayout(QSize imageSize) {
  const double s = std::min({300.0 / imageSize.width(), 200.0 / imageSize.height(), 1.0});
  const double tw = imageSize.width() * s;
  const double th = imageSize.height() * s;
  const double pw = std::max(240.0, tw + 16);
  const double ph = th + 52;
  return {QSizeF(pw, ph), QRectF((pw - tw) / 2, 44, tw, th), (pw - 180) / 2};
}

QPointF quickAccessOrigin(QPointF point, const QRectF& vis, QSizeF panel) {
  const double maxX = vis.x() + vis.width();
  const double maxY = vis.y() + vis.height();
  const double x = std::max(vis.x() + 8, std::min(maxX - panel.width() - 8, point.x() - panel.width() / 2));
  const double y = std::max(vis.y() + 8, std::min(maxY - panel.height() - 8, point.y() + 20));
  return QPointF(x, y);
}

}  // namespace rollagram::editor
