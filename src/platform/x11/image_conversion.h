#pragma once

#include <QImage>

struct _XImage;

namespace rollagram::platform::x11 {

// A self-contained opaque Format_ARGB32_Premultiplied copy of `width` x `height` pixels of an
// XImage starting at (x, y) inside it. The common 32-bit TrueColor layout is copied row by row;
// other layouts go through XGetPixel. Null when the visual is not TrueColor-like.
QImage copyToImage(_XImage* image, int x, int y, int width, int height);

}  // namespace rollagram::platform::x11
