#include "stitch/static_regions.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <opencv2/core.hpp>

#include "stitch/thresholds.h"

namespace rollagram::stitch {

namespace {

using thresholds::kIndicatorBandDivisor;
using thresholds::kIndicatorMaxBand;
using thresholds::kIndicatorMaxTransitions;
using thresholds::kIndicatorMinBand;
using thresholds::kMinStaticColumnRun;

const std::uint32_t* pixels(const cv::Mat& frame, int row) { return frame.ptr<std::uint32_t>(row); }

// counts[i] += (a[i] != b[i]) for i < n: the kernel of every comparison here, eight pixels a step.
__attribute__((target("avx2"))) void countDifferencesAvx2(const std::uint32_t* a, const std::uint32_t* b, int n,
                                                          std::uint32_t* counts) {
  const __m256i ones = _mm256_set1_epi32(-1);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i equal = _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)));
    auto* c = reinterpret_cast<__m256i*>(counts + i);
    // Differing lanes are −1 after the xor: subtracting adds one.
    _mm256_storeu_si256(c, _mm256_sub_epi32(_mm256_loadu_si256(c), _mm256_xor_si256(equal, ones)));
  }
  for (; i < n; ++i) counts[i] += a[i] != b[i];
}

void countDifferences(const std::uint32_t* a, const std::uint32_t* b, int n, std::uint32_t* counts) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return countDifferencesAvx2(a, b, n, counts);
  for (int i = 0; i < n; ++i) counts[i] += a[i] != b[i];
}

bool sameSizes(const std::vector<cv::Mat>& frames) {
  if (frames.size() < 2 || frames.front().empty() || frames.front().type() != CV_8UC4) return false;
  return std::all_of(frames.begin(), frames.end(), [&](const cv::Mat& f) {
    return f.size() == frames.front().size() && f.type() == frames.front().type();
  });
}

// Columns of the edge bands that look like a scroll indicator: they change between frames, yet in
// every frame run from top to bottom in a few flat stretches.
ColumnRuns findIndicators(const std::vector<cv::Mat>& frames) {
  const int rows = frames.front().rows;
  const int cols = frames.front().cols;
  const int band = std::min({std::max(kIndicatorMinBand, cols / kIndicatorBandDivisor), kIndicatorMaxBand, cols / 4});
  if (band < 1 || rows < 2) return {};
  // Per band column (left band first, then right band): most transitions down one frame, and
  // whether it differs between frames.
  const int starts[2] = {0, cols - band};
  std::vector<std::uint32_t> maxTransitions(std::size_t(2 * band), 0), changed(std::size_t(2 * band), 0);
  std::vector<std::uint32_t> transitions(std::size_t(2 * band));
  for (std::size_t k = 1; k < frames.size(); ++k) {
    for (int r = 0; r < rows; ++r) {
      for (int side = 0; side < 2; ++side)
        countDifferences(pixels(frames.front(), r) + starts[side], pixels(frames[k], r) + starts[side], band,
                         changed.data() + side * band);
    }
  }
  // Only a band that changes can be an indicator: the columns down each frame are looked at then.
  for (int side = 0; side < 2; ++side) {
    const auto first = changed.begin() + side * band;
    if (std::all_of(first, first + band, [](std::uint32_t c) { return c == 0; })) continue;
    for (const cv::Mat& frame : frames) {
      std::fill(transitions.begin(), transitions.end(), 0);
      for (int r = 0; r + 1 < rows; ++r)
        countDifferences(pixels(frame, r) + starts[side], pixels(frame, r + 1) + starts[side], band,
                         transitions.data() + side * band);
      for (int i = side * band; i < (side + 1) * band; ++i)
        maxTransitions[std::size_t(i)] = std::max(maxTransitions[std::size_t(i)], transitions[std::size_t(i)]);
    }
  }
  // From each edge inwards: indicator columns and static ones (borders, margins) up to the first
  // column of content.
  ColumnRuns runs;
  auto scan = [&](int from, int to, int step) {
    int first = -1, last = -1;
    for (int i = from; i != to; i += step) {
      if (!changed[std::size_t(i)]) continue;
      if (maxTransitions[std::size_t(i)] > std::uint32_t(kIndicatorMaxTransitions)) break;
      const int x = i < band ? i : cols - band + (i - band);
      first = first < 0 ? x : std::min(first, x);
      last = std::max(last, x);
    }
    if (first >= 0) runs.push_back({first, last + 1});
  };
  scan(0, band, 1);
  scan(2 * band - 1, band - 1, -1);
  std::sort(runs.begin(), runs.end());
  if (runs.size() == 2 && runs[0].second >= runs[1].first) runs = {{runs[0].first, runs[1].second}};
  return runs;
}

// True when row `row` is the same in every frame over `columns`.
bool rowIsStatic(const std::vector<cv::Mat>& frames, int row, const ColumnRuns& columns) {
  const std::uint32_t* first = pixels(frames.front(), row);
  for (std::size_t k = 1; k < frames.size(); ++k) {
    const std::uint32_t* other = pixels(frames[k], row);
    for (const auto& [a, b] : columns) {
      if (std::memcmp(first + a, other + a, std::size_t(b - a) * 4) != 0) return false;
    }
  }
  return true;
}

}  // namespace

int StaticRegions::movingColumnCount() const {
  int count = 0;
  for (const auto& [first, end] : movingColumns) count += end - first;
  return count;
}

StaticRegions StaticRegions::none(int rows, int cols) {
  StaticRegions regions;
  regions.rows = rows;
  regions.cols = cols;
  if (cols > 0) regions.movingColumns.push_back({0, cols});
  return regions;
}

ColumnRuns columnsOutside(const ColumnRuns& excluded, int cols) {
  ColumnRuns runs;
  int from = 0;
  for (const auto& [a, b] : excluded) {
    if (a > from) runs.push_back({from, a});
    from = std::max(from, b);
  }
  if (from < cols) runs.push_back({from, cols});
  return runs;
}

StaticRegions detectStaticRegions(const std::vector<cv::Mat>& frames) {
  if (!sameSizes(frames)) {
    const int rows = frames.empty() ? 0 : frames.front().rows;
    const int cols = frames.empty() ? 0 : frames.front().cols;
    return StaticRegions::none(rows, cols);
  }
  StaticRegions regions;
  regions.rows = frames.front().rows;
  regions.cols = frames.front().cols;
  regions.indicatorColumns = findIndicators(frames);
  const ColumnRuns compared = columnsOutside(regions.indicatorColumns, regions.cols);

  while (regions.top < regions.rows && rowIsStatic(frames, regions.top, compared)) ++regions.top;
  if (regions.top >= regions.rows) return regions;  // nothing moved: no moving columns
  while (rowIsStatic(frames, regions.rows - 1 - regions.bottom, compared)) ++regions.bottom;

  // A column is static when none of its pixels in the content rows ever changes. Columns are
  // looked at in blocks; a block whose every column has changed is done with (content is, after
  // a few rows), so mostly the static columns are read to the end.
  std::vector<std::uint32_t> differences(std::size_t(regions.cols), 0);
  constexpr int kBlock = 64;
  const int blocks = (regions.cols + kBlock - 1) / kBlock;
  std::vector<char> done(std::size_t(blocks), 0);
  auto blockDone = [&](int block) {
    const auto first = differences.begin() + block * kBlock;
    return std::none_of(first, first + std::min(kBlock, regions.cols - block * kBlock),
                        [](std::uint32_t d) { return d == 0; });
  };
  for (std::size_t k = 1; k < frames.size(); ++k) {
    for (int r = regions.top; r < regions.rows - regions.bottom; ++r) {
      const std::uint32_t* a = pixels(frames.front(), r);
      const std::uint32_t* b = pixels(frames[k], r);
      const bool check = (r - regions.top) % 16 == 15;
      for (int block = 0; block < blocks; ++block) {
        if (done[std::size_t(block)]) continue;
        const int x = block * kBlock;
        countDifferences(a + x, b + x, std::min(kBlock, regions.cols - x), differences.data() + x);
        if (check && blockDone(block)) done[std::size_t(block)] = 1;
      }
    }
  }
  for (const auto& [a, b] : regions.indicatorColumns) std::fill(differences.begin() + a, differences.begin() + b, 0);
  const std::uint32_t* changed = differences.data();

  // Runs of moving columns, bridging static gaps too narrow to be rails (but never an indicator).
  auto indicatorBetween = [&](int a, int b) {
    return std::any_of(regions.indicatorColumns.begin(), regions.indicatorColumns.end(),
                       [&](const auto& run) { return run.first < b && run.second > a; });
  };
  for (int x = 0; x < regions.cols;) {
    if (!changed[x]) {
      ++x;
      continue;
    }
    int end = x;
    while (end < regions.cols && changed[end]) ++end;
    auto& runs = regions.movingColumns;
    if (!runs.empty() && x - runs.back().second < kMinStaticColumnRun && !indicatorBetween(runs.back().second, x)) {
      runs.back().second = end;
    } else {
      runs.push_back({x, end});
    }
    x = end;
  }
  return regions;
}

}  // namespace rollagram::stitch
