#pragma once

#include <QImage>
#include <cstdint>
#include <opencv2/core/mat.hpp>

#include "stitch/sad_kernel.h"

namespace rollagram::stitch {

// Everything one offset measurement decided, for callers that want more than (offset, confidence).
struct OffsetMeasurement {
  enum class Outcome {
    unmeasurable,  // no pixels to compare: the prediction is returned with confidence 1
    staticFrame,   // the frames are the same in place
    local,         // the search around the prediction was accepted
    nearStatic,    // the best match is hardly better than no movement
    chosenLocal,   // the wide search ran; the local result won
    chosenWide,    // the wide search ran and won
  };

  Outcome outcome = Outcome::unmeasurable;
  int offset = 0;
  double confidence = 1.0;
  std::int64_t sad = 0;        // SAD of the returned match (0 for the no-movement outcomes)
  std::int64_t secondSad = 0;  // the second-best SAD that the confidence was taken against
  double staticNorm = 0;
  int localOffset = 0;
  std::int64_t localSad = 0;
  std::int64_t localSecondSad = 0;
  double localNorm = 0;
  int wideOffset = 0;
  std::int64_t wideSad = 0;
  std::int64_t wideSecondSad = 0;
  double wideNorm = 0;

  bool operator==(const OffsetMeasurement&) const = default;
};

// Rows the content moved up from the earlier to the later gray frame (8-bit one channel, equal
// sizes), searched around `coordOffset`. Writes the diagnostic lines of the search.
OffsetMeasurement measureOffset(const cv::Mat& earlierGray, const cv::Mat& laterGray, int coordOffset,
                                SadKernel kernel = SadKernel::fast);

// The same on two images (any format, read as premultiplied ARGB32). Reuses this thread's gray
// buffers between calls: frames come in a steady stream of one size, and two fresh multi-megabyte
// buffers per call would cost more in page faults than the search itself.
OffsetMeasurement measureImageOffset(const QImage& earlier, const QImage& later, int coordOffset);

}  // namespace rollagram::stitch
