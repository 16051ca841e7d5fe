#pragma once

#include <QImage>
#include <cstdint>
#include <optional>
#include <vector>

namespace rollagram::gif {

// How the colours of an animation are chosen.
enum class PaletteMode {
  shared,    // one palette from the colours of every frame: static areas keep their exact pixels
  perFrame,  // a palette per frame: each frame fits its own colours best
};

struct PaletteColor {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const PaletteColor&) const = default;
};

struct IndexedFrame {
  std::vector<std::uint8_t> indexes;  // width × height, row by row
  std::vector<PaletteColor> palette;  // what each index shows (at most 256 colours)
};

// The frames of an animation reduced to at most 256 colours each, all of the canvas size.
struct IndexedAnimation {
  int width = 0;
  int height = 0;
  std::vector<IndexedFrame> frames;
};

// How the colours of an animation are reduced.
struct Quantisation {
  PaletteMode palette = PaletteMode::shared;
  float dithering = 1.0f;  // libimagequant's Floyd-Steinberg level: 0 none, 1 full
  int speed = 6;           // libimagequant's speed: 1 slowest and best … 10 fastest
  int threads = 0;         // frames remapped side by side on this many threads; 0: one per core
};

// Quantises the frames with libimagequant; with one palette, every frame uses exactly it, and the
// result does not depend on the number of threads. Frames of formats other than (A)RGB32 are
// converted first. The canvas is as large as the largest
// frame; smaller frames sit at its top-left corner on black. Alpha is dropped by compositing on
// black, so every frame is opaque. None when the frames are empty or quantisation fails.
std::optional<IndexedAnimation> indexFrames(const std::vector<QImage>& frames, const Quantisation& quantisation = {});

}  // namespace rollagram::gif
