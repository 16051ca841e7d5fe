#include "stitch/static_regions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <opencv2/core.hpp>

#include "stitch/parallel_for.h"
#include "stitch/thresholds.h"

namespace rollagram::stitch {

namespace {

using thresholds::kIndicatorBandDivisor;
using thresholds::kIndicatorMaxBand;
using thresholds::kIndicatorMaxTransitions;
using thresholds::kIndicatorMinBand;
using thresholds::kMinStaticColumnRun;

const std::uint32_t* pixels(const cv::Mat& frame, int row) { return frame.ptr<std::uint32_t>(row); }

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
  // Column index → position in the per-column arrays: left band first, then right band.
  std::vector<int> columns;
  for (int x = 0; x < band; ++x) columns.push_back(x);
  for (int x = cols - band; x < cols; ++x) columns.push_back(x);
  const std::size_t n = columns.size();
  std::vector<int> maxTransitions(n, 0);
  std::vector<char> changed(n, 0);
  std::vector<int> transitions(n);
  for (const cv::Mat& frame : frames) {
    std::fill(transitions.begin(), transitions.end(), 0);
    for (int r = 0; r + 1 < rows; ++r) {
      const std::uint32_t* a = pixels(frame, r);
      const std::uint32_t* b = pixels(frame, r + 1);
      for (std::size_t i = 0; i < n; ++i) transitions[i] += a[columns[i]] != b[columns[i]];
    }
    for (std::size_t i = 0; i < n; ++i) maxTransitions[i] = std::max(maxTransitions[i], transitions[i]);
    if (&frame == &frames.front()) continue;
    for (int r = 0; r < rows; ++r) {
      const std::uint32_t* a = pixels(frames.front(), r);
      const std::uint32_t* b = pixels(frame, r);
      for (std::size_t i = 0; i < n; ++i) changed[i] |= a[columns[i]] != b[columns[i]];
    }
  }
  // From each edge inwards: indicator columns and static ones (borders, margins) up to the first
  // column of content.
  ColumnRuns runs;
  auto scan = [&](int from, int to, int step) {
    int first = -1, last = -1;
    for (int i = from; i != to; i += step) {
      if (!changed[i]) continue;
      if (maxTransitions[i] > kIndicatorMaxTransitions) break;
      const int x = columns[i];
      first = first < 0 ? x : std::min(first, x);
      last = std::max(last, x);
    }
    if (first >= 0) runs.push_back({first, last + 1});
  };
  scan(0, band, 1);
  scan(int(n) - 1, band - 1, -1);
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

  // A column is static when none of its pixels in the content rows ever changes.
  const cv::Range content(regions.top, regions.rows - regions.bottom);
  auto asInts = [&](const cv::Mat& frame) {
    return cv::Mat(frame.rows, frame.cols, CV_32SC1, const_cast<uchar*>(frame.data), frame.step).rowRange(content);
  };
  const cv::Mat first = asInts(frames.front());
  std::vector<cv::Mat> perFrame(frames.size());
  parallelFor(frames.size() - 1, 0, [&](std::size_t k) {
    cv::Mat differs;
    cv::compare(first, asInts(frames[k + 1]), differs, cv::CMP_NE);
    cv::reduce(differs, perFrame[k + 1], 0, cv::REDUCE_MAX);
  });
  cv::Mat changedColumns = cv::Mat::zeros(1, regions.cols, CV_8U);
  for (std::size_t k = 1; k < frames.size(); ++k) cv::bitwise_or(changedColumns, perFrame[k], changedColumns);
  for (const auto& [a, b] : regions.indicatorColumns) changedColumns.colRange(a, b).setTo(0);
  const std::uint8_t* changed = changedColumns.ptr<std::uint8_t>(0);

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
