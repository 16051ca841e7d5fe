#include "capture/coordinates.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace rollagram::capture {

namespace {
constexpr double kFallbackScreenHeightPoints = 900.0;
}

ScreenGeometry ScreenGeometry::of(platform::WindowSystem& windowSystem) {
  ScreenGeometry geometry;
  geometry.screenPixels = windowSystem.screenSize();
  const double scale = windowSystem.scaleFactor();
  geometry.scale = scale > 0 ? scale : 1.0;
  return geometry;
}

double ScreenGeometry::heightPoints() const {
  if (screenPixels.height() <= 0) return kFallbackScreenHeightPoints;
  return screenPixels.height() / scale;
}

QRectF ScreenGeometry::toTopLeftPoints(const QRectF& region) const {
  return QRectF(region.x(), heightPoints() - region.y() - region.height(), region.width(), region.height());
}

QRect ScreenGeometry::toPixels(const QRectF& region) const {
  // Regions come from stored settings, links and the command line: whatever they say, the
  // pixels stay far inside int, so that no edge (x + width) can overflow.
  auto bounded = [](double value) {
    return std::isfinite(value) ? std::clamp(value, -double(kMaxCoordinate), double(kMaxCoordinate)) : 0.0;
  };
  const QRectF topLeft = toTopLeftPoints(region);
  return QRect(static_cast<int>(std::lround(bounded(topLeft.x() * scale))),
               static_cast<int>(std::lround(bounded(topLeft.y() * scale))),
               static_cast<int>(bounded(region.width() * scale)), static_cast<int>(bounded(region.height() * scale)));
}

QPoint ScreenGeometry::pointToPixels(const QPointF& point) const {
  return QPoint(static_cast<int>(std::lround(point.x() * scale)), static_cast<int>(std::lround(point.y() * scale)));
}

QPointF ScreenGeometry::pixelsToPoint(const QPointF& pixels) const {
  return QPointF(pixels.x() / scale, pixels.y() / scale);
}

OnScreen clipToScreen(const QRect& region, QSize screen) {
  if (screen.isEmpty()) return {region, {}};
  const QRect pixels = region & QRect(QPoint(0, 0), screen);
  if (!pixels.isEmpty()) return {pixels, {}};
  return {{},
          QStringLiteral("the region %1,%2 %3x%4 is off the screen (%5x%6)")
              .arg(region.x())
              .arg(region.y())
              .arg(region.width())
              .arg(region.height())
              .arg(screen.width())
              .arg(screen.height())};
}

std::optional<std::size_t> chooseDisplay(const std::vector<platform::DisplayInfo>& displays, QPoint pointer) {
  for (std::size_t i = 0; i < displays.size(); ++i) {
    if (displays[i].frame.contains(pointer)) return i;
  }
  if (displays.empty()) return std::nullopt;
  std::size_t best = 0;
  auto area = [&](std::size_t i) {
    return static_cast<long long>(displays[i].frame.width()) * static_cast<long long>(displays[i].frame.height());
  };
  for (std::size_t i = 1; i < displays.size(); ++i) {
    if (area(i) > area(best)) best = i;
  }
  return best;
}

std::string formatNumber(double value) {
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
  }
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string formatPoint(const QPointF& point) {
  return "(" + formatNumber(point.x()) + ", " + formatNumber(point.y()) + ")";
}

std::string formatRect(const QRectF& rect) {
  return "(" + formatNumber(rect.x()) + ", " + formatNumber(rect.y()) + ", " + formatNumber(rect.width()) + ", " +
         formatNumber(rect.height()) + ")";
}

}  // namespace rollagram::capture
