#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>

namespace rollagram::editor {

// Mosaic geometry: 12-pixel blocks under a brush reaching 25 pixels around the pointer.
inline constexpr int mosaicBlockSize = 12;
inline constexpr int mosaicBrushRadius = 25;

// The part of `image` covered by `rect` (image pixels, origin at the top-left pixel). The rectangle
// is intersected with the image and widened to whole pixels; an empty intersection gives a null image.
QImage applyCrop(const QImage& image, const QRectF& rect);

// The crop overlay's rectangle (overlay points, origin bottom-left, y up) in image pixels with the
// origin at the top-left pixel; `imageFrame` is where the displayed image lies within the overlay.
QRectF cropRectInImagePixels(const QRectF& cropRect, const QRectF& imageFrame, double zoom);

// Pixelates the brush area around (x, y), in image pixels with the origin at the bottom-left pixel.
QImage pixelateAt(const QImage& image, double x, double y);

// Pixelates `rect` (origin at the bottom-left pixel) widened to the 12-pixel grid plus two blocks:
// each block takes the colour of one pixel near its centre. Returns the image unchanged when the
// area misses the image.
QImage pixelateRegion(const QImage& image, const QRect& rect);

// The same, changing `image` (ARGB32 premultiplied) in place, so a drag over a tall image costs only
// the brush area. Returns the changed rectangle in stored pixels (top-left origin), empty when none.
QRect pixelateRegionInPlace(QImage& image, const QRect& rect);
QRect pixelateAtInPlace(QImage& image, double x, double y);
// The stored pixels those would change, before changing them.
QRect pixelatedArea(QSize imageSize, const QRect& rect);
QRect pixelatedAreaAt(const QImage& image, double x, double y);

}  // namespace rollagram::editor
