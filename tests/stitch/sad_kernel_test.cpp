#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "frame_pairs.h"
#include "stitch/image_matrix.h"
#include "stitch/offset_search.h"
#include "stitch/sad_kernel.h"
#include "stitch/static_regions.h"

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

// The fast search drops offsets part-way; the two lowest sums and the first offset of the lowest
// must still be exactly those of the full computation, ties included.
TEST(SadKernelTest, TwoLowestMatchLiteral) {
  std::mt19937 random(7);
  auto blankTopNoise = [&](int rows, int cols) {
    cv::Mat m(rows, cols, CV_8UC1, cv::Scalar(250));
    cv::randu(m.rowRange(rows / 2, rows), 0, 256);
    return m;
  };
  auto stripes = [&](int rows, int cols, int period) {
    cv::Mat m(rows, cols, CV_8UC1);
    for (int r = 0; r < rows; ++r) m.row(r).setTo((r / (period / 2)) % 2 ? 30 : 220);
    return m;
  };
  const cv::Mat tall = blankTopNoise(700, 200);
  const struct {
    const char* name;
    cv::Mat earlier, later;
  } cases[] = {
      {"noise",
       [&] {
         cv::Mat m(600, 300, CV_8UC1);
         cv::randu(m, 0, 256);
         return m;
       }(),
       [&] {
         cv::Mat m(600, 300, CV_8UC1);
         cv::randu(m, 0, 256);
         return m;
       }()},
      {"shifted, blank top", tall.rowRange(0, 500).clone(), tall.rowRange(37, 537).clone()},
      {"stripes (many equal sums)", stripes(600, 96, 20), stripes(600, 96, 20)},
      {"flat", cv::Mat(600, 64, CV_8UC1, cv::Scalar(9)), cv::Mat(600, 64, CV_8UC1, cv::Scalar(9))},
  };
  for (const auto& c : cases) {
    for (int trial = 0; trial < 30; ++trial) {
      const int first = int(random() % 100);
      const int last = first + int(random() % 70);
      const int band = 20 + int(random() % (c.earlier.rows - last - 20));
      const TwoLowestSads fast = twoLowestSads(SadKernel::fast, c.earlier, c.later, first, last, band);
      const TwoLowestSads literal = twoLowestSads(SadKernel::literal, c.earlier, c.later, first, last, band);
      EXPECT_EQ(fast.best, literal.best) << c.name << " " << first << "…" << last << " band " << band;
      EXPECT_EQ(fast.second, literal.second) << c.name << " " << first << "…" << last << " band " << band;
      EXPECT_EQ(fast.offset, literal.offset) << c.name << " " << first << "…" << last << " band " << band;
    }
  }
}

TEST(SadKernelTest, ExtremeDifferencesDoNotOverflow) {
  const cv::Mat black = cv::Mat::zeros(2000, 3000, CV_8UC1);
  const cv::Mat white(2000, 3000, CV_8UC1, cv::Scalar(255));
  std::int64_t sad = 0;
  sadOverOffsets(SadKernel::fast, black, white, 0, 0, 2000, &sad);
  EXPECT_EQ(sad, std::int64_t(255) * 2000 * 3000);
}

// The fast search must score exactly what the literal one scores, on every path of the search.
TEST(SadKernelTest, FastAndLiteralSearchesAreIdentical) {
  for (const testing::FramePair& pair : testing::realLookingPairs()) {
    const cv::Mat earlier = grayMatrix(pair.earlier);
    const cv::Mat later = grayMatrix(pair.later);
    if (earlier.size() != later.size()) continue;
    const StaticRegions regions =
        detectStaticRegions({bgraView(premultipliedArgb(pair.earlier)), bgraView(premultipliedArgb(pair.later))});
    const SadSearchResult fast = searchBySad(earlier, later, regions, pair.prediction, SadKernel::fast);
    const SadSearchResult literal = searchBySad(earlier, later, regions, pair.prediction, SadKernel::literal);
    EXPECT_EQ(fast, literal) << pair.name;
  }
}

}  // namespace
}  // namespace rollagram::stitch

namespace rollagram::stitch {
namespace {

// Every colour, at widths that leave vector tails, against OpenCV's own conversion.
TEST(GrayMatrixTest, MatchesOpenCvForEveryColour) {
  for (const int width : {4096, 4093}) {
    QImage image(width, (1 << 24) / width + 1, QImage::Format_ARGB32_Premultiplied);
    quint32 value = 0;
    for (int y = 0; y < image.height(); ++y) {
      auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
      for (int x = 0; x < width; ++x) row[x] = 0xFF000000u | (value++ & 0xFFFFFFu);
    }
    cv::Mat reference;
    cv::cvtColor(bgraView(image), reference, cv::COLOR_RGBA2GRAY);
    EXPECT_EQ(cv::norm(grayMatrix(image), reference, cv::NORM_INF), 0) << width;
  }
}

}  // namespace
}  // namespace rollagram::stitch

namespace rollagram::stitch {
namespace {

TEST(GrayMatrixTest, QuarterSizeMatchesOpenCvAreaResize) {
  cv::RNG rng(3);
  for (const cv::Size size :
       {cv::Size(1920, 1080), cv::Size(64, 8), cv::Size(44, 12), cv::Size(1001, 500), cv::Size(36, 37)}) {
    cv::Mat gray(size, CV_8UC1);
    rng.fill(gray, cv::RNG::UNIFORM, 0, 256);
    // Blocks whose sums fall on halves (x.5) check the rounding.
    gray(cv::Rect(0, 0, 4, 4)).setTo(0);
    gray.at<uchar>(0, 0) = 8;
    gray(cv::Rect(4, 0, 4, 4)).setTo(0);
    gray.at<uchar>(0, 4) = 24;
    cv::Mat reference, fast;
    cv::resize(gray, reference, cv::Size(), 0.25, 0.25, cv::INTER_AREA);
    quarterSize(gray, fast);
    ASSERT_EQ(fast.size(), reference.size()) << size;
    EXPECT_EQ(cv::norm(fast, reference, cv::NORM_INF), 0) << size;
  }
}

}  // namespace
}  // namespace rollagram::stitch
