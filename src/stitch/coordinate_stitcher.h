#pragma once

#include <vector>

#include "stitch/records.h"

namespace rollagram::stitch {

// Joins the frames of one scrolling capture into one tall image. Each neighbouring pair is joined
// only where its pixels prove how far the content moved (or taken from the premeasured table when
// the capture already proved it); tracked positions only tell the measurement where to look first.
// A join that cannot be proven is reported and shown as a separator, never guessed. Holds no
// mutable state; `stitch` is meant for a background thread and measures pairs in parallel on its
// own bounded set of worker threads.
class CoordinateStitcher {
 public:
  StitchingConfig config;

  // `scale` in pixels per point (for the tracked positions), `premeasured` the capture session's
  // table. The result's image is null only for an empty frame list or a canvas that cannot be
  // allocated at all; elapsedTime is left for the caller.
  StitchResult stitch(const std::vector<CapturedFrame>& frames, const DeltaCache& premeasured, double scale,
                      unsigned maxThreads = 0) const;
};

}  // namespace rollagram::stitch
