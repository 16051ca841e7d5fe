#include "screen_frames.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace rollagram::bench {
namespace {

// Value noise: random values on a lattice `cell` pixels apart, smoothly interpolated.
class ValueNoise {
 public:
  ValueNoise(int cell, std::uint32_t seed) : cell_(cell) {
    std::mt19937 random(seed);
    for (float& v : lattice_) v = float(random() % 1000) / 1000.0f;
  }
  float at(int x, int y) const {
    const float fx = float(x) / float(cell_), fy = float(y) / float(cell_);
    const int ix = int(fx), iy = int(fy);
    const float tx = smooth(fx - float(ix)), ty = smooth(fy - float(iy));
    const float top = mix(value(ix, iy), value(ix + 1, iy), tx);
    const float bottom = mix(value(ix, iy + 1), value(ix + 1, iy + 1), tx);
    return mix(top, bottom, ty);
  }

 private:
  static float smooth(float t) { return t * t * (3 - 2 * t); }
  static float mix(float a, float b, float t) { return a + (b - a) * t; }
  float value(int x, int y) const { return lattice_[size_t((x * 73 + y * 179) & 1023)]; }
  int cell_;
  float lattice_[1024];
};

}  // namespace

QImage withPhotos(const ScreenFrames& frames) {
  QImage page = frames.stitched().convertToFormat(QImage::Format_RGB32);
  const support::Document& doc = frames.document;
  const int left = doc.sideColumnWidth() + 24, right = doc.frameWidth() - doc.scrollbarWidth() - 24;
  const ValueNoise coarse(97, 1), middle(23, 2), fine(5, 3);
  std::mt19937 grain(4);
  for (const support::Block& block : doc.blocks()) {
    if (block.kind != support::BlockKind::picture) continue;
    const int top = doc.headerHeight() + block.top - frames.offsets.front();
    for (int y = std::max(top, 0); y < std::min(top + block.height, page.height()); ++y) {
      auto* row = reinterpret_cast<QRgb*>(page.scanLine(y));
      for (int x = left; x < right; ++x) {
        const float light = 0.55f * coarse.at(x, y) + 0.3f * middle.at(x, y) + 0.15f * fine.at(x, y);
        const float hue = coarse.at(x + 5000, y);
        auto channel = [&](float weight) {
          return std::clamp(int(255 * light * weight) + int(grain() % 9) - 4, 0, 255);
        };
        row[x] = qRgb(channel(0.7f + 0.5f * hue), channel(0.9f), channel(1.2f - 0.5f * hue));
      }
    }
  }
  return page;
}

ScreenFrames renderScreenFrames(bool dark) {
  std::vector<int> offsets{0};
  for (int k = 1; k < kFrameCount; ++k) offsets.push_back(offsets.back() + 430 + (k * 97) % 181);

  support::DocumentOptions options;
  options.widthPoints = kFrameWidth;
  options.minHeightPoints = offsets.back() + kFrameHeight + 200;
  options.headerPoints = 72;
  options.sideColumnPoints = 260;
  options.scrollbar = true;
  options.seed = 7;
  options.theme = dark ? support::Theme::dark : support::Theme::light;
  // Short runs of identical rows, so the stitch command measures every step without positions.
  options.minTableRows = 3;
  options.maxTableRows = 5;
  options.minBlankPoints = 40;
  options.maxBlankPoints = 100;
  return {support::Document::render(options), std::move(offsets)};
}

}  // namespace rollagram::bench
