#pragma once

#include <cstdint>
#include <limits>
#include <opencv2/core/mat.hpp>

namespace rollagram::stitch {

// How sums of absolute differences are computed. Both give identical results; `literal` is the
// straightforward absdiff-and-sum per offset, kept as the reference the fast one is checked against.
enum class SadKernel { fast, literal };

// For every offset o in [firstOffset, lastOffset]:
//   out[o − firstOffset] = Σ_{r < bandHeight} Σ_x |earlier(r + o, x) − later(r, x)|
// over 8-bit one-channel matrices of equal width. Requires 0 ≤ firstOffset ≤ lastOffset,
// lastOffset + bandHeight ≤ earlier.rows and bandHeight ≤ later.rows.
void sadOverOffsets(SadKernel kernel, const cv::Mat& earlier, const cv::Mat& later, int firstOffset, int lastOffset,
                    int bandHeight, std::int64_t* out);

// The two lowest SADs over the offsets of [firstOffset, lastOffset] (same requirements), as a
// search that walks the offsets in ascending order finds them: `best` is the lowest and `offset`
// the first offset with it; `second` the lowest of the others (ties count: a repeated best is also
// the second), or the largest 64-bit value when there is a single offset.
struct TwoLowestSads {
  std::int64_t best = 0;
  std::int64_t second = 0;
  int offset = 0;
};

// The fast kernel skips the rest of an offset's band once its partial sum exceeds a second-lowest
// total already known, which cannot change the two lowest. `ceiling` is such a total from outside
// (a search over other offsets that this one continues): sums above it may then be left out, so
// `best` and `second` are exact only where they do not exceed it.
TwoLowestSads twoLowestSads(SadKernel kernel, const cv::Mat& earlier, const cv::Mat& later, int firstOffset,
                            int lastOffset, int bandHeight,
                            std::int64_t ceiling = std::numeric_limits<std::int64_t>::max());

}  // namespace rollagram::stitch
