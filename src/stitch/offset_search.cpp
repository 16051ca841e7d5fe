#include "stitch/offset_search.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "stitch/image_matrix.h"
#include "stitch/thresholds.h"

namespace rollagram::stitch {

namespace {

using thresholds::kAgreementRows;
using thresholds::kMaxSadRivalShare;
using thresholds::kMinOverlapRows;
using thresholds::kMinSadOverlapDivisor;
using thresholds::kRivalDistance;

constexpr int kLocalRadius = 30;
constexpr int kSmallSteps = 12;
constexpr int kRefineRadius = 4;
constexpr int kCoarseCandidates = 6;
constexpr int kJudgedMinima = 8;
// Offsets past the full band are scored in chunks of this many, each with the band its last offset
// allows: one kernel pass per chunk instead of one per offset.
constexpr int kBandChunk = 16;

// The moving part of a pair of frames: per run of moving columns, views of the content rows.
struct Content {
  std::vector<cv::Mat> earlier;
  std::vector<cv::Mat> later;
  int rows = 0;
  int width = 0;

  bool empty() const { return rows <= 0 || width <= 0; }
  // Rows compared for an offset: the whole overlap, at most three quarters of the content rows.
  int band(int offset) const { return std::min(3 * rows / 4, rows - offset); }
};

Content makeContent(const cv::Mat& earlier, const cv::Mat& later, int top, int bottomEdge, const ColumnRuns& columns) {
  Content c;
  c.rows = std::max(0, bottomEdge - top);
  if (c.rows <= 0) return c;
  for (const auto& [first, end] : columns) {
    if (end <= first) continue;
    const cv::Rect rect(first, top, end - first, c.rows);
    c.earlier.push_back(earlier(rect));
    c.later.push_back(later(rect));
    c.width += end - first;
  }
  return c;
}

// SAD of later rows [from, to) against earlier rows shifted by `offset`.
std::int64_t sadAt(SadKernel kernel, const Content& c, int offset, int from, int to) {
  std::int64_t total = 0;
  for (std::size_t i = 0; i < c.earlier.size(); ++i) {
    std::int64_t s = 0;
    sadOverOffsets(kernel, c.earlier[i].rowRange(from, c.rows), c.later[i].rowRange(from, c.rows), offset, offset,
                   to - from, &s);
    total += s;
  }
  return total;
}

// Norms of every offset in [first, last], each with the largest band its chunk allows.
void scoreRange(SadKernel kernel, const Content& c, int first, int last, std::map<int, double>& norms) {
  const int fullBand = 3 * c.rows / 4;
  const int sharedLast = c.rows - fullBand;
  std::vector<std::int64_t> sums, part;
  for (int a = first; a <= last;) {
    const int b =
        a <= sharedLast ? std::min(last, std::max(sharedLast, a + kBandChunk - 1)) : std::min(last, a + kBandChunk - 1);
    const int band = std::min(fullBand, c.rows - b);
    if (band < 1) break;
    sums.assign(std::size_t(b - a + 1), 0);
    part.resize(sums.size());
    for (std::size_t i = 0; i < c.earlier.size(); ++i) {
      sadOverOffsets(kernel, c.earlier[i], c.later[i], a, b, band, part.data());
      for (std::size_t k = 0; k < sums.size(); ++k) sums[k] += part[k];
    }
    const double pixels = double(band) * c.width;
    for (int o = a; o <= b; ++o) norms.emplace(o, double(sums[std::size_t(o - a)]) / pixels);
    a = b + 1;
  }
}

// Full-size offsets of the best distinct minima of a pass over quarter-size frames. The later frame
// is shrunk twice, from its first row and from its third, so that every offset is within one row of
// a coarse position.
std::vector<int> coarseCandidates(SadKernel kernel, const cv::Mat& earlierGray, const cv::Mat& laterGray,
                                  const StaticRegions& regions) {
  const int top = regions.top;
  const int bottomEdge = regions.rows - regions.bottom;
  if (bottomEdge - top < 16 || earlierGray.cols < 4) return {};
  cv::Mat smallEarlier;
  quarterSize(earlierGray.rowRange(top, bottomEdge), smallEarlier);
  ColumnRuns columns;
  for (const auto& [first, end] : regions.movingColumns) {
    const int a = (first + 3) / 4;
    const int b = std::min(smallEarlier.cols, end / 4);
    if (b > a) columns.push_back({a, b});
  }
  std::vector<std::pair<double, int>> minima;  // (norm, full-size offset)
  for (int phase : {0, 2}) {
    cv::Mat smallLater;
    quarterSize(laterGray.rowRange(top + phase, bottomEdge), smallLater);
    const int rows = std::min(smallEarlier.rows, smallLater.rows);
    const Content small = makeContent(smallEarlier.rowRange(0, rows), smallLater.rowRange(0, rows), 0, rows, columns);
    if (small.empty()) continue;
    std::map<int, double> norms;
    scoreRange(kernel, small, 1, small.rows - std::max(1, kMinOverlapRows / 4), norms);
    for (auto it = norms.begin(); it != norms.end(); ++it) {
      const auto prev = it == norms.begin() ? norms.end() : std::prev(it);
      const auto next = std::next(it);
      const bool leftOk = prev == norms.end() || it->second <= prev->second;
      const bool rightOk = next == norms.end() || it->second <= next->second;
      if (leftOk && rightOk) minima.push_back({it->second, 4 * it->first - phase});
    }
  }
  std::sort(minima.begin(), minima.end());
  std::vector<int> picked;
  for (const auto& [norm, offset] : minima) {
    if (std::none_of(picked.begin(), picked.end(), [&](int p) { return std::abs(p - offset) < 12; }))
      picked.push_back(offset);
    if (int(picked.size()) == kCoarseCandidates) break;
  }
  return picked;
}

// The lowest local minima of the scored offsets (neighbours are offsets one apart), best first.
std::vector<int> lowestMinima(const std::map<int, double>& norms, int count) {
  std::vector<std::pair<double, int>> minima;
  for (auto it = norms.begin(); it != norms.end(); ++it) {
    const auto prev = it == norms.begin() ? norms.end() : std::prev(it);
    const auto next = std::next(it);
    const bool leftOk = prev == norms.end() || prev->first != it->first - 1 || it->second <= prev->second;
    const bool rightOk = next == norms.end() || next->first != it->first + 1 || it->second < next->second;
    if (leftOk && rightOk) minima.push_back({it->second, it->first});
  }
  std::sort(minima.begin(), minima.end());
  std::vector<int> offsets;
  for (std::size_t i = 0; i < minima.size() && int(i) < count; ++i) offsets.push_back(minima[i].second);
  return offsets;
}

// Best offset and best rival (kRivalDistance or more rows away) of a set of norms.
std::pair<int, std::pair<double, double>> bestAndRival(const std::map<int, double>& norms) {
  int best = 0;
  double bestNorm = SadSearchResult::kNone;
  for (const auto& [o, n] : norms) {
    if (n < bestNorm) {
      bestNorm = n;
      best = o;
    }
  }
  double rival = SadSearchResult::kNone;
  for (const auto& [o, n] : norms) {
    if (std::abs(o - best) >= kRivalDistance) rival = std::min(rival, n);
  }
  return {best, {bestNorm, rival}};
}

// Whether the upper and the lower half of the overlap, each on its own, agree with `best`.
bool halvesAgree(SadKernel kernel, const Content& c, int best, const std::vector<int>& judged) {
  std::map<int, double> upper, lower;
  for (int o : judged) {
    const int band = c.band(o);
    const int half = band / 2;
    if (half < 1) continue;
    upper[o] = double(sadAt(kernel, c, o, 0, half)) / (double(half) * c.width);
    lower[o] = double(sadAt(kernel, c, o, half, band)) / (double(band - half) * c.width);
  }
  int opinions = 0;
  for (const auto* norms : {&upper, &lower}) {
    const auto [halfBest, values] = bestAndRival(*norms);
    const auto [norm, rival] = values;
    const bool distinct = rival > 0 && norm < kMaxSadRivalShare * rival;
    if (!distinct) continue;  // a featureless or repetitive half has no opinion
    if (std::abs(halfBest - best) > kAgreementRows) return false;
    ++opinions;
  }
  return opinions > 0;
}

}  // namespace

SadSearchResult searchBySad(const cv::Mat& earlierGray, const cv::Mat& laterGray, const StaticRegions& regions,
                            int prediction, SadKernel kernel) {
  SadSearchResult result;
  if (earlierGray.empty() || earlierGray.size() != laterGray.size() || earlierGray.rows != regions.rows ||
      earlierGray.cols != regions.cols || regions.allStatic())
    return result;
  const Content content =
      makeContent(earlierGray, laterGray, regions.top, regions.rows - regions.bottom, regions.movingColumns);
  // Differences say something only over enough rows: a few rows that match about as well anywhere
  // would make any offset look distinct.
  const int maxOffset = content.rows - std::max(kMinOverlapRows, content.rows / kMinSadOverlapDivisor);
  if (content.empty() || maxOffset < 1) return result;
  result.searched = true;

  const int staticBand = std::max(1, content.band(0));
  result.staticNorm = double(sadAt(kernel, content, 0, 0, staticBand)) / (double(staticBand) * content.width);

  std::map<int, double> norms;
  scoreRange(kernel, content, 1, std::min(maxOffset, kSmallSteps), norms);
  if (prediction > 0) {
    // In 64 bits: a prediction from a far-off tracked position can be any int.
    const auto lo = int(std::max<std::int64_t>(1, std::int64_t{prediction} - kLocalRadius));
    const auto hi = int(std::min<std::int64_t>(maxOffset, std::int64_t{prediction} + kLocalRadius));
    if (lo <= hi) scoreRange(kernel, content, lo, hi, norms);
  }
  for (int candidate : coarseCandidates(kernel, earlierGray, laterGray, regions)) {
    const int lo = std::max(1, candidate - kRefineRadius);
    const int hi = std::min(maxOffset, candidate + kRefineRadius);
    if (lo <= hi) scoreRange(kernel, content, lo, hi, norms);
  }
  if (norms.empty()) return result;

  // The offsets right beside the best are its first rivals: a real match is sharp.
  {
    const int best = bestAndRival(norms).first;
    const int lo = std::max(1, best - kRivalDistance - 1);
    const int hi = std::min(maxOffset, best + kRivalDistance + 1);
    scoreRange(kernel, content, lo, hi, norms);
  }
  const auto [best, values] = bestAndRival(norms);
  result.offset = best;
  result.norm = values.first;
  result.rivalNorm = values.second;
  std::vector<int> judged = lowestMinima(norms, kJudgedMinima);
  for (int o = best - kRivalDistance - 1; o <= best + kRivalDistance + 1; ++o) {
    if (norms.count(o)) judged.push_back(o);
  }
  std::sort(judged.begin(), judged.end());
  judged.erase(std::unique(judged.begin(), judged.end()), judged.end());
  result.halvesAgree = halvesAgree(kernel, content, best, judged);
  return result;
}

}  // namespace rollagram::stitch
