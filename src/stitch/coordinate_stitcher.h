#pragma once

#include <QImage>
#include <vector>

#include "stitch/records.h"

namespace rollagram::stitch {

// Joins the frames of one scrolling capture into one tall image: thins the frames by tracked
// position, measures (or looks up) each neighbouring pair's offset, lays the frames out bottom to
// top and cuts each join at the best-matching row. Holds no mutable state; `stitch` is meant for
// a background thread and measures pairs in parallel on its own bounded set of worker threads.
class CoordinateStitcher {
 public:
  StitchingConfig config;

  // `viewportHeight` in points (0 when unknown), `scale` in pixels per point, `premeasured` the
  // capture session's table. Null image only for an empty frame list or a canvas that cannot be
  // allocated.
  QImage stitch(const std::vector<CapturedFrame>& frames, int viewportHeight, const DeltaCache& premeasured,
                double scale) const;
};

}  // namespace rollagram::stitch
