#include "stitch/static_regions.h"

#include "stitch/parallel_for.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <opencv2/core.hpp>

namespace rollagram::stitch {

namespace {

// Gaps of static columns narrower than this inside moving content are kept as moving: they are
// text margins and gutters, not rails, and splitting the comparison for them costs more than it gives.
constexpr int kMinStaticColumnRun = 16;

int defaultTolerance(int cols) { return std::max(1, cols / 32); }

// Number of pixels of a row (elemSize bytes each) that differ between two frames.
int changedInRow(const std::uint8_t* a, const std::uint8_t* b, int cols, int elemSize) {
  if (std::memcmp(a, b, static_cast<std::size_t>(cols) * elemSize) == 0) return 0;
  int changed = 0;
  for (int x = 0; x < cols; ++x) {
    if (std::memcmp(a + x * elemSize, b + x * elemSize, elemSize) != 0) ++changed;
  }
  return changed;
}

bool rowIsStatic(const std::vector<cv::Mat>& frames, int row, int tolerance) {
  const cv::Mat& first = frames.front();
  const int elemSize = static_cast<int>(first.elemSize());
  for (std::size_t k = 1; k < frames.size(); ++k) {
    if (changedInRow(first.ptr<std::uint8_t>(row), frames[k].ptr<std::uint8_t>(row), first.cols, elemSize) > tolerance)
      return false;
  }
  return true;
}

bool sameSizes(const std::vector<cv::Mat>& frames) {
  if (frames.size() < 2 || frames.front().empty()) return false;
  for (const cv::Mat& f : frames) {
    if (f.size() != frames.front().size() || f.type() != frames.front().type()) return false;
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

int detectStaticFooter(const std::vector<cv::Mat>& frames, int rowTolerance) {
  if (!sameSizes(frames)) return 0;
  const int rows = frames.front().rows;
  const int tolerance = rowTolerance >= 0 ? rowTolerance : defaultTolerance(frames.front().cols);
  int bottom = 0;
  while (bottom < rows && rowIsStatic(frames, rows - 1 - bottom, tolerance)) ++bottom;
  return bottom >= rows ? 0 : bottom;
}

StaticRegions detectStaticRegions(const std::vector<cv::Mat>& grays, int rowTolerance) {
  if (!sameSizes(grays)) {
    const int rows = grays.empty() ? 0 : grays.front().rows;
    const int cols = grays.empty() ? 0 : grays.front().cols;
    return StaticRegions::none(rows, cols);
  }
  const int rows = grays.front().rows;
  const int cols = grays.front().cols;
  const int tolerance = rowTolerance >= 0 ? rowTolerance : defaultTolerance(cols);

  StaticRegions regions;
  regions.rows = rows;
  regions.cols = cols;
  while (regions.top < rows && rowIsStatic(grays, regions.top, tolerance)) ++regions.top;
  if (regions.top >= rows) return regions;  // nothing moved: no moving columns
  while (rowIsStatic(grays, rows - 1 - regions.bottom, tolerance)) ++regions.bottom;

  // A column is static when none of its pixels in the moving rows ever changes.
  cv::Mat changedColumns = cv::Mat::zeros(1, cols, CV_8U);
  const cv::Range moving(regions.top, rows - regions.bottom);
  const cv::Mat first = grays.front().rowRange(moving);
  std::vector<cv::Mat> perFrame(grays.size());
  parallelFor(grays.size() - 1, 0, [&](std::size_t k) {
    cv::Mat differs;
    cv::compare(first, grays[k + 1].rowRange(moving), differs, cv::CMP_NE);
    cv::reduce(differs, perFrame[k + 1], 0, cv::REDUCE_MAX);
  });
  for (std::size_t k = 1; k < grays.size(); ++k) cv::bitwise_or(changedColumns, perFrame[k], changedColumns);
  const std::uint8_t* changed = changedColumns.ptr<std::uint8_t>(0);

  // Runs of moving columns, bridging static gaps too narrow to be rails.
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < cols;) {
    if (!changed[x]) {
      ++x;
      continue;
    }
    int end = x;
    while (end < cols && changed[end]) ++end;
    if (!runs.empty() && x - runs.back().second < kMinStaticColumnRun) {
      runs.back().second = end;
    } else {
      runs.push_back({x, end});
    }
    x = end;
  }
  regions.movingColumns = std::move(runs);
  return regions;
}

}  // namespace rollagram::stitch
