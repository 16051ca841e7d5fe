#pragma once

#include <vector>

#include "stitch/records.h"

namespace rollagram::stitch {

struct FullReachMeasurement {
  std::vector<MeasuredFrame> measured;
  int footerRows = 0;  // fixed rows at the bottom of every frame: no join may cut through them
};

// Measures every neighbouring pair of the (compressed) frames with the static parts of the whole
// capture left out, over the full range of offsets, then learns how tracked distances relate to
// measured ones and measures again the pairs that the pixels alone could not decide. Pairs already
// in the premeasured table are taken from it. Frames that moved less than 80 rows are dropped, their
// movement carried into the next kept frame.
FullReachMeasurement measureFramesFullReach(const std::vector<CapturedFrame>& frames, const DeltaCache& premeasured,
                                            double scale, unsigned maxThreads = 0);

}  // namespace rollagram::stitch
