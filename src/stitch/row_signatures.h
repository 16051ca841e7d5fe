#pragma once

#include <cstdint>
#include <opencv2/core/mat.hpp>
#include <vector>

#include "stitch/static_regions.h"

namespace rollagram::stitch {

// The moving columns of a capture cut into segments of thresholds::kSegmentWidth pixels (the last of
// a run up to a quarter wider, or narrower).
ColumnRuns segmentsOf(const StaticRegions& regions);

// One 32-bit hash per content row and segment of a frame: two frames show the same pixels in a
// segment row exactly when the hashes agree (up to a collision chance of 2^-32 per comparison).
class RowSignatures {
 public:
  RowSignatures() = default;
  // Rows regions.top … rows − bottom of a four-channel frame of the regions' size.
  RowSignatures(const cv::Mat& bgra, const StaticRegions& regions, const ColumnRuns& segments);

  int rows() const { return rows_; }
  int segments() const { return segments_; }
  bool empty() const { return rows_ == 0 || segments_ == 0; }
  // The hashes of content row r (0 = the first row below the static top).
  const std::uint32_t* row(int r) const { return hashes_.data() + std::size_t(r) * std::size_t(segments_); }

 private:
  int rows_ = 0;
  int segments_ = 0;
  std::vector<std::uint32_t> hashes_;
};

}  // namespace rollagram::stitch
