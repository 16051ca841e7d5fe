#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <random>

#include "frame_pairs.h"
#include "stitch/image_matrix.h"
#include "stitch/overlap_measurement.h"
#include "stitch/sad_kernel.h"

namespace rollagram::stitch {
namespace {

// Widths around the vector sizes and tile width catch tail and tiling mistakes.
TEST(SadKernelTest, FastMatchesLiteralOnRandomBands) {
  std::mt19937 random(42);
  for (const int cols : {1, 15, 16, 17, 31, 33, 64, 1000, 1024, 1057, 2100}) {
    cv::Mat earlier(120, cols, CV_8UC1), later(120, cols, CV_8UC1);
    cv::randu(earlier, 0, 256);
    cv::randu(later, 0, 256);
    const int first = int(random() % 20);
    const int last = first + int(random() % 30);
    const int band = 120 - last;
    std::vector<std::int64_t> fast(size_t(last - first + 1)), literal(fast.size());
    sadOverOffsets(SadKernel::fast, earlier, later, first, last, band, fast.data());
    sadOverOffsets(SadKernel::literal, earlier, later, first, last, band, literal.data());
    EXPECT_EQ(fast, literal) << "cols " << cols;
  }
}

TEST(SadKernelTest, ExtremeDifferencesDoNotOverflow) {
  const cv::Mat black = cv::Mat::zeros(2000, 3000, CV_8UC1);
  const cv::Mat white(2000, 3000, CV_8UC1, cv::Scalar(255));
  std::int64_t sad = 0;
  sadOverOffsets(SadKernel::fast, black, white, 0, 0, 2000, &sad);
  EXPECT_EQ(sad, std::int64_t(255) * 2000 * 3000);
}

// The fast search must decide exactly what the literal one decides: same offsets, SADs, norms and
// confidences, on every path of the search.
TEST(SadKernelTest, FastAndLiteralMeasurementsAreIdentical) {
  for (const testing::FramePair& pair : testing::realLookingPairs()) {
    const cv::Mat earlier = grayMatrix(pair.earlier);
    const cv::Mat later = grayMatrix(pair.later);
    const OffsetMeasurement fast = measureOffset(earlier, later, pair.prediction, SadKernel::fast);
    const OffsetMeasurement literal = measureOffset(earlier, later, pair.prediction, SadKernel::literal);
    EXPECT_EQ(fast, literal) << pair.name;
    EXPECT_EQ(fast.offset, literal.offset) << pair.name;
    EXPECT_EQ(fast.sad, literal.sad) << pair.name;
    EXPECT_EQ(fast.confidence, literal.confidence) << pair.name;
  }
}

}  // namespace
}  // namespace rollagram::stitch
