#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <optional>

namespace rollagram::editor {

// Screen geometry of pins and of the quick access panel, in screen points with the origin at the
// bottom-left (y up); the window layer converts to its own coordinates.

inline constexpr double minPinScale = 0.1;
inline constexpr double maxPinScale = 8.0;
inline constexpr double minPinOpacity = 0.15;
// The longest side a pin's window may have. An X window cannot be larger than 32 767 points, and a
// window's backing store grows with its area, so a very long result is pinned smaller than its pixels.
inline constexpr double maxPinWindowSide = 8192.0;

// The scales a pin of this image may take: 0.1–8.0, but never a window side beyond maxPinWindowSide
// (for a long image the smallest scale is then the largest that fits).
struct PinScaleRange {
  double min;
  double max;
};
PinScaleRange pinScaleRange(QSize imageSize);
// What a new pin opens at: one point per pixel when the range allows it, else its largest scale.
double initialPinScale(QSize imageSize);

// Where a new pin goes: centred in the visible frame (1440 × 900 without a screen), one point per pixel.
QPointF pinOrigin(std::optional<QRectF> visibleFrame, QSize imageSize);

// Ctrl-wheel: 0.05 per unit of vertical delta, kept within 0.15–1.0.
double pinOpacityAfterWheel(double opacity, double deltaY);

struct PinZoom {
  double scale;
  QRectF frame;
};
// Wheel zoom by 1.1 per step (out when the delta is not positive) about the pointer, which keeps
// the image point under it; the scale stays within pinScaleRange.
PinZoom pinZoomAboutPointer(double scale, double deltaY, QPointF pointer, QPointF origin, QSize imageSize);

struct QuickAccessLayout {
  QSizeF panelSize;
  QRectF thumbnailFrame;
  double firstButtonX;  // five 36 × 36 buttons at y = 4, 36 apart
};
QuickAccessLayout quickAccessLayout(QSize imageSize);

// The panel centred above the point, kept 8 points inside the visible frame.
QPointF quickAccessOrigin(QPointF point, const QRectF& visibleFrame, QSizeF panelSize);

}  // namespace rollagram::editor
