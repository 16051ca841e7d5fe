#pragma once

#include <limits>
#include <opencv2/core/mat.hpp>

#include "stitch/sad_kernel.h"
#include "stitch/static_regions.h"

namespace rollagram::stitch {

// The offset that best explains two gray frames by sums of absolute differences, for content that
// is redrawn rather than copied as it moves (so no row repeats exactly). It only scores; whether
// the best offset is proven is for the caller to judge from how it compares with the others.
struct SadSearchResult {
  static constexpr double kNone = std::numeric_limits<double>::infinity();

  bool searched = false;  // false: nothing to compare (no moving content, frames of other sizes)
  int offset = 0;         // rows the content moved up (≥ 1)
  // Mean absolute gray difference per compared pixel: of the best offset, of the best offset
  // thresholds::kRivalDistance or more rows from it, and of comparing in place.
  double norm = kNone;
  double rivalNorm = kNone;
  double staticNorm = kNone;
  // Each half of the overlap (upper and lower rows), judged on its own, either puts its best at
  // `offset` (within thresholds::kAgreementRows) or has no distinct best at all; and one half does.
  bool halvesAgree = false;

  bool operator==(const SadSearchResult&) const = default;
};

// Searches every offset from 1 up to where an eighth of the content rows still overlap, with the
// static parts left out: around `prediction` (rows; ≤ 0 when unknown) at full size, the rest by a
// pass over quarter-size frames refined at full size. Safe to call from any number of threads.
SadSearchResult searchBySad(const cv::Mat& earlierGray, const cv::Mat& laterGray, const StaticRegions& regions,
                            int prediction, SadKernel kernel = SadKernel::fast);

}  // namespace rollagram::stitch
