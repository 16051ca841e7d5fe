#include "stitch/sad_kernel.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <opencv2/core.hpp>
#include <vector>

namespace rollagram::stitch {

namespace {

constexpr std::int64_t kUnset = std::numeric_limits<std::int64_t>::max();

void literalSad(const cv::Mat& earlier, const cv::Mat& later, int firstOffset, int lastOffset, int bandHeight,
                std::int64_t* out) {
  const cv::Mat laterBand = later(cv::Rect(0, 0, later.cols, bandHeight));
  for (int o = firstOffset; o <= lastOffset; ++o) {
    cv::Mat diff;
    cv::absdiff(earlier(cv::Rect(0, o, earlier.cols, bandHeight)), laterBand, diff);
    out[o - firstOffset] = static_cast<std::int64_t>(cv::sum(diff)[0]);
  }
}

// The fast kernel walks the later frame's band row by row and compares each of its rows with the
// earlier frame's rows at every offset still wanted. Consecutive rows reuse almost the same window
// of earlier rows, so one column tile of that window stays in the first-level cache; four offsets
// share each load of the later row.
constexpr int kTileBytes = 512;

std::int64_t scalarSad(const std::uint8_t* a, const std::uint8_t* b, int n) {
  std::int64_t s = 0;
  for (int x = 0; x < n; ++x) s += std::abs(int(a[x]) - int(b[x]));
  return s;
}

__attribute__((target("avx2"), always_inline)) inline __m256i load(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// sums[i] += SAD of later rows [r0, r1) against earlier rows shifted by offsets[i].
__attribute__((target("avx2"))) void accumulateAvx2(const cv::Mat& earlier, const cv::Mat& later, const int* offsets,
                                                    int count, int r0, int r1, std::int64_t* sums) {
  const int cols = earlier.cols;
  const int vecCols = cols / 32 * 32;
  std::vector<std::int64_t> lanes(static_cast<size_t>(count) * 4, 0);
  auto lane = [&](int i) { return reinterpret_cast<__m256i*>(lanes.data() + 4 * i); };
  for (int x0 = 0; x0 < vecCols; x0 += kTileBytes) {
    const int x1 = std::min(vecCols, x0 + kTileBytes);
    for (int r = r0; r < r1; ++r) {
      const std::uint8_t* n = later.ptr<std::uint8_t>(r);
      int i = 0;
      for (; i + 4 <= count; i += 4) {
        const std::uint8_t* p0 = earlier.ptr<std::uint8_t>(r + offsets[i]);
        const std::uint8_t* p1 = earlier.ptr<std::uint8_t>(r + offsets[i + 1]);
        const std::uint8_t* p2 = earlier.ptr<std::uint8_t>(r + offsets[i + 2]);
        const std::uint8_t* p3 = earlier.ptr<std::uint8_t>(r + offsets[i + 3]);
        __m256i s0 = _mm256_loadu_si256(lane(i)), s1 = _mm256_loadu_si256(lane(i + 1));
        __m256i s2 = _mm256_loadu_si256(lane(i + 2)), s3 = _mm256_loadu_si256(lane(i + 3));
        for (int x = x0; x < x1; x += 32) {
          const __m256i v = load(n + x);
          s0 = _mm256_add_epi64(s0, _mm256_sad_epu8(v, load(p0 + x)));
          s1 = _mm256_add_epi64(s1, _mm256_sad_epu8(v, load(p1 + x)));
          s2 = _mm256_add_epi64(s2, _mm256_sad_epu8(v, load(p2 + x)));
          s3 = _mm256_add_epi64(s3, _mm256_sad_epu8(v, load(p3 + x)));
        }
        _mm256_storeu_si256(lane(i), s0);
        _mm256_storeu_si256(lane(i + 1), s1);
        _mm256_storeu_si256(lane(i + 2), s2);
        _mm256_storeu_si256(lane(i + 3), s3);
      }
      for (; i < count; ++i) {
        const std::uint8_t* p = earlier.ptr<std::uint8_t>(r + offsets[i]);
        __m256i s = _mm256_loadu_si256(lane(i));
        for (int x = x0; x < x1; x += 32) s = _mm256_add_epi64(s, _mm256_sad_epu8(load(n + x), load(p + x)));
        _mm256_storeu_si256(lane(i), s);
      }
    }
  }
  for (int i = 0; i < count; ++i) {
    const std::int64_t* parts = lanes.data() + 4 * i;
    std::int64_t sum = parts[0] + parts[1] + parts[2] + parts[3];
    if (vecCols < cols) {
      for (int r = r0; r < r1; ++r)
        sum += scalarSad(earlier.ptr<std::uint8_t>(r + offsets[i]) + vecCols, later.ptr<std::uint8_t>(r) + vecCols,
                         cols - vecCols);
    }
    sums[i] += sum;
  }
}

void accumulateSse2(const cv::Mat& earlier, const cv::Mat& later, const int* offsets, int count, int r0, int r1,
                    std::int64_t* sums) {
  const int cols = earlier.cols;
  const int vecCols = cols / 16 * 16;
  for (int i = 0; i < count; ++i) {
    __m128i s = _mm_setzero_si128();
    std::int64_t tail = 0;
    for (int r = r0; r < r1; ++r) {
      const std::uint8_t* n = later.ptr<std::uint8_t>(r);
      const std::uint8_t* p = earlier.ptr<std::uint8_t>(r + offsets[i]);
      for (int x = 0; x < vecCols; x += 16)
        s = _mm_add_epi64(s, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(n + x)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x))));
      tail += scalarSad(p + vecCols, n + vecCols, cols - vecCols);
    }
    alignas(16) std::int64_t parts[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(parts), s);
    sums[i] += parts[0] + parts[1] + tail;
  }
}

bool hasAvx2() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}

void accumulate(const cv::Mat& earlier, const cv::Mat& later, const int* offsets, int count, int r0, int r1,
                std::int64_t* sums) {
  if (count <= 0 || r0 >= r1) return;
  if (hasAvx2()) {
    accumulateAvx2(earlier, later, offsets, count, r0, r1, sums);
  } else {
    accumulateSse2(earlier, later, offsets, count, r0, r1, sums);
  }
}

void checkArguments(const cv::Mat& earlier, const cv::Mat& later, int firstOffset, int lastOffset, int bandHeight) {
  CV_Assert(earlier.type() == CV_8UC1 && later.type() == CV_8UC1 && earlier.cols == later.cols);
  CV_Assert(firstOffset >= 0 && firstOffset <= lastOffset && bandHeight >= 0);
  CV_Assert(lastOffset + bandHeight <= earlier.rows && bandHeight <= later.rows);
}

// The two lowest of sums[0 …] in the order a search meets them.
TwoLowestSads lowestTwo(const std::vector<std::int64_t>& sums, int firstOffset) {
  TwoLowestSads r{kUnset, kUnset, firstOffset};
  for (size_t i = 0; i < sums.size(); ++i) {
    if (sums[i] < r.best) {
      r.second = r.best;
      r.best = sums[i];
      r.offset = firstOffset + int(i);
    } else {
      r.second = std::min(r.second, sums[i]);
    }
  }
  return r;
}

// Rows per step between pruning checks: small enough to drop hopeless offsets early, large enough
// that the bookkeeping stays negligible.
constexpr int kRowBlock = 16;
// The third-lowest partial sum must exceed the lowest by this many rows' worth of one gray level.
constexpr std::int64_t kDistinctAfterRows = 2;

// Blocks of the band in an order that spreads the first ones over the whole band (0, ½, ¼, ¾, …):
// partial sums then speak for the whole band early, even when its top rows are blank.
std::vector<int> spreadBlockOrder(int blocks) {
  int bits = 0;
  while ((1 << bits) < blocks) ++bits;
  std::vector<int> order;
  for (int i = 0; i < (1 << bits); ++i) {
    int reversed = 0;
    for (int b = 0; b < bits; ++b)
      if (i & (1 << b)) reversed |= 1 << (bits - 1 - b);
    if (reversed < blocks) order.push_back(reversed);
  }
  return order;
}

TwoLowestSads fastTwoLowest(const cv::Mat& earlier, const cv::Mat& later, int firstOffset, int lastOffset,
                            int bandHeight, std::int64_t ceiling) {
  const int count = lastOffset - firstOffset + 1;
  std::vector<std::int64_t> sums(static_cast<size_t>(count), 0);
  std::vector<int> offsets(static_cast<size_t>(count));
  std::iota(offsets.begin(), offsets.end(), firstOffset);
  if (count <= 2) {
    accumulate(earlier, later, offsets.data(), count, 0, bandHeight, sums.data());
    return lowestTwo(sums, firstOffset);
  }
  const std::vector<int> blocks = spreadBlockOrder((bandHeight + kRowBlock - 1) / kRowBlock);
  auto accumulateBlock = [&](int block, const int* someOffsets, int n, std::int64_t* someSums) {
    accumulate(earlier, later, someOffsets, n, block * kRowBlock, std::min(bandHeight, (block + 1) * kRowBlock),
               someSums);
  };

  // Blocks for all offsets until they tell the offsets apart (blank rows say nothing), so the two
  // picked below are likely the real two lowest and give a tight bound.
  size_t done = 0;
  std::vector<std::int64_t> sorted;
  while (done < blocks.size()) {
    accumulateBlock(blocks[done++], offsets.data(), count, sums.data());
    sorted.assign(sums.begin(), sums.end());
    std::nth_element(sorted.begin(), sorted.begin() + 2, sorted.end());
    if (sorted[2] > std::min(sorted[0], sorted[1]) + kDistinctAfterRows * later.cols) break;
  }
  if (done == blocks.size()) return lowestTwo(sums, firstOffset);

  // Finish the two most promising offsets: the larger of their totals bounds the second lowest.
  std::vector<int> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  std::partial_sort(order.begin(), order.begin() + 2, order.end(),
                    [&](int a, int b) { return sums[size_t(a)] < sums[size_t(b)]; });
  for (int k = 0; k < 2; ++k) {
    const size_t i = size_t(order[size_t(k)]);
    for (size_t b = done; b < blocks.size(); ++b) accumulateBlock(blocks[b], &offsets[i], 1, &sums[i]);
  }
  const std::int64_t bound = std::min(ceiling, std::max(sums[size_t(order[0])], sums[size_t(order[1])]));

  // The others, a block at a time, while their partial sums stay within the bound. A dropped
  // offset's total exceeds the bound, so it is neither the lowest nor the second lowest.
  std::vector<int> alive, aliveOffsets;
  std::vector<std::int64_t> aliveSums;
  for (int i = 0; i < count; ++i)
    if (i != order[0] && i != order[1] && sums[size_t(i)] <= bound) alive.push_back(i);
  std::vector<bool> dropped(static_cast<size_t>(count), true);
  dropped[size_t(order[0])] = dropped[size_t(order[1])] = false;
  for (size_t b = done; b < blocks.size() && !alive.empty(); ++b) {
    aliveOffsets.clear();
    aliveSums.assign(alive.size(), 0);
    for (const int i : alive) aliveOffsets.push_back(offsets[size_t(i)]);
    accumulateBlock(blocks[b], aliveOffsets.data(), int(alive.size()), aliveSums.data());
    size_t kept = 0;
    for (size_t k = 0; k < alive.size(); ++k) {
      const int i = alive[k];
      sums[size_t(i)] += aliveSums[k];
      if (sums[size_t(i)] <= bound) alive[kept++] = i;
    }
    alive.resize(kept);
  }
  for (const int i : alive) dropped[size_t(i)] = false;
  for (int i = 0; i < count; ++i)
    if (dropped[size_t(i)]) sums[size_t(i)] = kUnset;
  return lowestTwo(sums, firstOffset);
}

}  // namespace

void sadOverOffsets(SadKernel kernel, const cv::Mat& earlier, const cv::Mat& later, int firstOffset, int lastOffset,
                    int bandHeight, std::int64_t* out) {
  checkArguments(earlier, later, firstOffset, lastOffset, bandHeight);
  if (kernel == SadKernel::literal) {
    literalSad(earlier, later, firstOffset, lastOffset, bandHeight, out);
    return;
  }
  const int count = lastOffset - firstOffset + 1;
  std::vector<int> offsets(static_cast<size_t>(count));
  std::iota(offsets.begin(), offsets.end(), firstOffset);
  std::fill(out, out + count, 0);
  accumulate(earlier, later, offsets.data(), count, 0, bandHeight, out);
}

TwoLowestSads twoLowestSads(SadKernel kernel, const cv::Mat& earlier, const cv::Mat& later, int firstOffset,
                            int lastOffset, int bandHeight, std::int64_t ceiling) {
  checkArguments(earlier, later, firstOffset, lastOffset, bandHeight);
  if (kernel == SadKernel::fast) return fastTwoLowest(earlier, later, firstOffset, lastOffset, bandHeight, ceiling);
  std::vector<std::int64_t> sums(static_cast<size_t>(lastOffset - firstOffset + 1));
  literalSad(earlier, later, firstOffset, lastOffset, bandHeight, sums.data());
  return lowestTwo(sums, firstOffset);
}

}  // namespace rollagram::stitch
