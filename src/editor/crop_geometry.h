#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <cstdint>

namespace rollagram::editor {

// What a press on the crop overlay does. Top is the edge of larger y: overlay coordinates have
// their origin at the bottom-left, y up.
enum class CropDrag : std::uint8_t { none = 0, move, tl, t, tr, l, r, bl, b, br };

inline constexpr double cropHandleSize = 10.0;
inline constexpr double cropHitRadius = 16.0;
inline constexpr double cropMinimumSide = 50.0;

// The rectangle a new overlay starts with: 20 points in from every side.
QRectF initialCropRect(QSizeF overlaySize);
// The same, kept on the image where it covers only part of the overlay (a small image centred
// in a larger window starts with the whole image, not the empty space around it).
QRectF initialCropRect(QSizeF overlaySize, const QRectF& imageFrame);

// The edge, corner or interior under `p` (strictly nearer than the hit radius to an edge).
CropDrag cropHitTest(const QRectF& cropRect, QPointF p);

// The rectangle after dragging from `start` to `p` in `mode`, kept at least 50 points a side and
// inside the overlay (or inside `bounds`: the image, where only it can be cut).
QRectF cropDragged(CropDrag mode, const QRectF& original, QPointF start, QPointF p, QSizeF overlaySize);
QRectF cropDragged(CropDrag mode, const QRectF& original, QPointF start, QPointF p, const QRectF& bounds);

}  // namespace rollagram::editor
