#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace rollagram::fuzz {

// Caps that keep one run in milliseconds while still reaching every branch of the measurement.
inline constexpr int kMaxWidth = 48;
inline constexpr int kMaxHeight = 160;

// Image contents that matter to offset measurement: noise, flat colour, a few repeated rows (the
// ambiguous case), and noise with a fixed band on top (a static header).
inline QImage fuzzedImage(FuzzedDataProvider& data, int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return image;
  const int kind = data.ConsumeIntegralInRange(0, 3);
  const uint32_t colour = data.ConsumeIntegral<uint32_t>() | 0xff000000u;
  const int period = data.ConsumeIntegralInRange(1, 8);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    if (kind == 1 || (kind == 3 && y < height / 4)) {
      std::fill(row, row + width, colour);
    } else if (kind == 2 && y >= period) {
      std::memcpy(row, image.constScanLine(y - period), size_t(width) * 4);
    } else {
      for (int x = 0; x < width; ++x) row[x] = data.ConsumeIntegral<uint32_t>() | 0xff000000u;
    }
  }
  return image;
}

// `image` moved up by `shift` rows (new rows at the bottom from the fuzzer), so the pair overlaps.
inline QImage scrolledImage(FuzzedDataProvider& data, const QImage& image, int shift) {
  QImage next = image.copy();
  const int height = image.height();
  shift = std::clamp(shift, -height, height);
  for (int y = 0; y < height; ++y) {
    const int source = y + shift;
    auto* row = reinterpret_cast<uint32_t*>(next.scanLine(y));
    if (source >= 0 && source < height) {
      std::memcpy(row, image.constScanLine(source), size_t(image.width()) * 4);
    } else {
      for (int x = 0; x < image.width(); ++x) row[x] = data.ConsumeIntegral<uint32_t>() | 0xff000000u;
    }
  }
  return next;
}

}  // namespace rollagram::fuzz
