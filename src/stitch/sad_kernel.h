#pragma once

#include <cstdint>
#include <opencv2/core/mat.hpp>

namespace rollagram::stitch {

// How sums of absolute differences are computed. Both give identical sums; `literal` is the
// straightforward absdiff-and-sum per offset, kept as the reference the fast one is checked against.
enum class SadKernel { fast, literal };

// For every offset o in [firstOffset, lastOffset]:
//   out[o − firstOffset] = Σ_{r < bandHeight} Σ_x |earlier(r + o, x) − later(r, x)|
// over 8-bit one-channel matrices of equal width. Requires 0 ≤ firstOffset ≤ lastOffset,
// lastOffset + bandHeight ≤ earlier.rows and bandHeight ≤ later.rows.
void sadOverOffsets(SadKernel kernel, const cv::Mat& earlier, const cv::Mat& later, int firstOffset, int lastOffset,
                    int bandHeight, std::int64_t* out);

}  // namespace rollagram::stitch
