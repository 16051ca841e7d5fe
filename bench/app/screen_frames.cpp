#include "screen_frames.h"

namespace rollagram::bench {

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
