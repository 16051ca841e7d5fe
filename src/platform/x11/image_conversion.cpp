#include "platform/x11/image_conversion.h"

#include <cstdint>
#include <cstring>

// X11 headers last: their macros clash with Qt names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace rollagram::platform::x11 {

namespace {

int shiftOf(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

int widthOf(unsigned long mask) {
  int bits = 0;
  for (; mask != 0; mask >>= 1) bits += static_cast<int>(mask & 1);
  return bits;
}

std::uint32_t channel(unsigned long pixel, unsigned long mask) {
  const int bits = widthOf(mask);
  if (bits == 0) return 0;
  const unsigned long value = (pixel & mask) >> shiftOf(mask);
  return static_cast<std::uint32_t>(bits >= 8 ? value >> (bits - 8) : (value * 255) / ((1UL << bits) - 1));
}

}  // namespace

QImage copyToImage(XImage* image, int x, int y, int width, int height) {
  if (image == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > image->width ||
      y + height > image->height) {
    return {};
  }
  QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return {};

  const bool native = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                      image->blue_mask == 0xff && image->byte_order == LSBFirst;
  if (native) {
    // B, G, R, X in memory: the image's own layout with the unused byte made opaque.
    for (int row = 0; row < height; ++row) {
      const auto* source = reinterpret_cast<const std::uint32_t*>(image->data + (y + row) * image->bytes_per_line) + x;
      auto* target = reinterpret_cast<std::uint32_t*>(out.scanLine(row));
      for (int column = 0; column < width; ++column) target[column] = source[column] | 0xff000000u;
    }
    return out;
  }
  if (image->red_mask == 0 || image->green_mask == 0 || image->blue_mask == 0) return {};
  for (int row = 0; row < height; ++row) {
    auto* target = reinterpret_cast<std::uint32_t*>(out.scanLine(row));
    for (int column = 0; column < width; ++column) {
      const unsigned long pixel = XGetPixel(image, x + column, y + row);
      target[column] = 0xff000000u | (channel(pixel, image->red_mask) << 16) |
                       (channel(pixel, image->green_mask) << 8) | channel(pixel, image->blue_mask);
    }
  }
  return out;
}

}  // namespace rollagram::platform::x11
