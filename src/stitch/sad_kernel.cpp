#include "stitch/sad_kernel.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <vector>

namespace rollagram::stitch {

namespace {

void literalSad(const cv::Mat& earlier, const cv::Mat& later, int firstOffset, int lastOffset, int bandHeight,
                std::int64_t* out) {
  const cv::Mat laterBand = later(cv::Rect(0, 0, later.cols, bandHeight));
  for (int o = firstOffset; o <= lastOffset; ++o) {
    cv::Mat diff;
    cv::absdiff(earlier(cv::Rect(0, o, earlier.cols, bandHeight)), laterBand, diff);
    out[o - firstOffset] = static_cast<std::int64_t>(cv::sum(diff)[0]);
  }
}

// The fast search walks the later frame's band row by row and, for each of its rows, compares it
// with the earlier frame's rows at every offset. Consecutive rows reuse almost the same window of
// earlier rows, so one column tile of that window stays in the first-level cache; four offsets
// share each load of the later row. Per-offset sums stay in vector lanes until the end.
constexpr int kTileBytes = 1024;
constexpr int kGroup = 4;

int scalarSad(const std::uint8_t* a, const std::uint8_t* b, int n) {
  int s = 0;
  for (int x = 0; x < n; ++x) s += std::abs(int(a[x]) - int(b[x]));
  return s;
}

__attribute__((target("avx2"))) void fastSadAvx2(const cv::Mat& earlier, const cv::Mat& later, int firstOffset,
                                                 int count, int bandHeight, std::int64_t* out) {
  const int cols = earlier.cols;
  const int vecCols = cols / 32 * 32;
  std::vector<std::int64_t> lanes(static_cast<size_t>(count) * 4, 0);
  auto lane = [&](int i) { return reinterpret_cast<__m256i*>(lanes.data() + 4 * i); };
  for (int x0 = 0; x0 < vecCols; x0 += kTileBytes) {
    const int x1 = std::min(vecCols, x0 + kTileBytes);
    for (int r = 0; r < bandHeight; ++r) {
      const std::uint8_t* n = later.ptr<std::uint8_t>(r);
      int i = 0;
      for (; i + kGroup <= count; i += kGroup) {
        const std::uint8_t* p0 = earlier.ptr<std::uint8_t>(r + firstOffset + i);
        const std::uint8_t* p1 = earlier.ptr<std::uint8_t>(r + firstOffset + i + 1);
        const std::uint8_t* p2 = earlier.ptr<std::uint8_t>(r + firstOffset + i + 2);
        const std::uint8_t* p3 = earlier.ptr<std::uint8_t>(r + firstOffset + i + 3);
        __m256i s0 = _mm256_loadu_si256(lane(i)), s1 = _mm256_loadu_si256(lane(i + 1));
        __m256i s2 = _mm256_loadu_si256(lane(i + 2)), s3 = _mm256_loadu_si256(lane(i + 3));
        for (int x = x0; x < x1; x += 32) {
          const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(n + x));
          s0 = _mm256_add_epi64(s0, _mm256_sad_epu8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p0 + x))));
          s1 = _mm256_add_epi64(s1, _mm256_sad_epu8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p1 + x))));
          s2 = _mm256_add_epi64(s2, _mm256_sad_epu8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p2 + x))));
          s3 = _mm256_add_epi64(s3, _mm256_sad_epu8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p3 + x))));
        }
        _mm256_storeu_si256(lane(i), s0);
        _mm256_storeu_si256(lane(i + 1), s1);
        _mm256_storeu_si256(lane(i + 2), s2);
        _mm256_storeu_si256(lane(i + 3), s3);
      }
      for (; i < count; ++i) {
        const std::uint8_t* p = earlier.ptr<std::uint8_t>(r + firstOffset + i);
        __m256i s = _mm256_loadu_si256(lane(i));
        for (int x = x0; x < x1; x += 32) {
          const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(n + x));
          s = _mm256_add_epi64(s, _mm256_sad_epu8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x))));
        }
        _mm256_storeu_si256(lane(i), s);
      }
    }
  }
  for (int i = 0; i < count; ++i) {
    const std::int64_t* parts = lanes.data() + 4 * i;
    std::int64_t sum = parts[0] + parts[1] + parts[2] + parts[3];
    if (vecCols < cols) {
      for (int r = 0; r < bandHeight; ++r)
        sum += scalarSad(earlier.ptr<std::uint8_t>(r + firstOffset + i) + vecCols, later.ptr<std::uint8_t>(r) + vecCols,
                         cols - vecCols);
    }
    out[i] = sum;
  }
}

void fastSadSse2(const cv::Mat& earlier, const cv::Mat& later, int firstOffset, int count, int bandHeight,
                 std::int64_t* out) {
  const int cols = earlier.cols;
  const int vecCols = cols / 16 * 16;
  std::vector<std::int64_t> lanes(static_cast<size_t>(count) * 2, 0);
  auto lane = [&](int i) { return reinterpret_cast<__m128i*>(lanes.data() + 2 * i); };
  for (int x0 = 0; x0 < vecCols; x0 += kTileBytes) {
    const int x1 = std::min(vecCols, x0 + kTileBytes);
    for (int r = 0; r < bandHeight; ++r) {
      const std::uint8_t* n = later.ptr<std::uint8_t>(r);
      for (int i = 0; i < count; ++i) {
        const std::uint8_t* p = earlier.ptr<std::uint8_t>(r + firstOffset + i);
        __m128i s = _mm_loadu_si128(lane(i));
        for (int x = x0; x < x1; x += 16) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(n + x));
          s = _mm_add_epi64(s, _mm_sad_epu8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x))));
        }
        _mm_storeu_si128(lane(i), s);
      }
    }
  }
  for (int i = 0; i < count; ++i) {
    const std::int64_t* parts = lanes.data() + 2 * i;
    std::int64_t sum = parts[0] + parts[1];
    if (vecCols < cols) {
      for (int r = 0; r < bandHeight; ++r)
        sum += scalarSad(earlier.ptr<std::uint8_t>(r + firstOffset + i) + vecCols, later.ptr<std::uint8_t>(r) + vecCols,
                         cols - vecCols);
    }
    out[i] = sum;
  }
}

bool hasAvx2() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}

}  // namespace

void sadOverOffsets(SadKernel kernel, const cv::Mat& earlier, const cv::Mat& later, int firstOffset, int lastOffset,
                    int bandHeight, std::int64_t* out) {
  CV_Assert(earlier.type() == CV_8UC1 && later.type() == CV_8UC1 && earlier.cols == later.cols);
  CV_Assert(firstOffset >= 0 && firstOffset <= lastOffset && bandHeight >= 0);
  CV_Assert(lastOffset + bandHeight <= earlier.rows && bandHeight <= later.rows);
  if (kernel == SadKernel::literal) {
    literalSad(earlier, later, firstOffset, lastOffset, bandHeight, out);
  } else if (hasAvx2()) {
    fastSadAvx2(earlier, later, firstOffset, lastOffset - firstOffset + 1, bandHeight, out);
  } else {
    fastSadSse2(earlier, later, firstOffset, lastOffset - firstOffset + 1, bandHeight, out);
  }
}

}  // namespace rollagram::stitch
