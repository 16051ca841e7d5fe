#include "stitch/coordinate_stitcher.h"

namespace rollagram::stitch {

QImage CoordinateStitcher::stitch(const std::vector<CapturedFrame>& frames, int viewportHeight,
                                  const DeltaCache& premeasured, double scale) const {
  if (frames.empty()) return {};
  return frames.back().image;
}

}  // namespace rollagram::stitch
