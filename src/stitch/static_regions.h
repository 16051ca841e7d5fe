#pragma once

#include <opencv2/core/mat.hpp>
#include <utility>
#include <vector>

namespace rollagram::stitch {

using ColumnRuns = std::vector<std::pair<int, int>>;  // [first, end) column runs, ascending

// Parts of a capture that do not scroll with the content, found from its frames' pixels:
// - static rows at the top (a fixed header) and bottom (a fixed footer) and static columns (side
//   rails): identical in place in every frame. In place they fake "no movement" and at a real
//   offset they fake a mismatch, so they stay out of every comparison.
// - scroll indicators: a band at the left or right edge whose columns change between frames but
//   show only a few flat runs from top to bottom (a scrollbar's track and thumb, an overlay
//   indicator). They move neither with the content nor stay put, so they are never compared.
// Everything else is the moving content. A row of sparse text that moved is moving content, however
// few of its pixels changed.
struct StaticRegions {
  int rows = 0;  // frame size the regions were found in
  int cols = 0;
  int top = 0;     // static rows at the top
  int bottom = 0;  // static rows at the bottom
  // Columns compared: they change somewhere in the content rows and are no indicator. Narrow static
  // gaps inside content (text gutters) are bridged.
  ColumnRuns movingColumns;
  ColumnRuns indicatorColumns;

  // Rows of moving content: rows − top − bottom.
  int contentRows() const { return rows - top - bottom; }
  int movingColumnCount() const;
  // Nothing moved at all between the frames the regions were found in.
  bool allStatic() const { return movingColumns.empty() || contentRows() <= 0; }
  // Nothing excluded: every row and column compared.
  static StaticRegions none(int rows, int cols);

  bool operator==(const StaticRegions&) const = default;
};

// The regions of frames of one capture: four-channel 8-bit matrices of equal size (premultiplied
// B, G, R, A), at least two. With fewer, or with frames of different sizes, nothing is excluded.
StaticRegions detectStaticRegions(const std::vector<cv::Mat>& frames);

// Columns outside the indicators, as runs covering [0, cols).
ColumnRuns columnsOutside(const ColumnRuns& excluded, int cols);

}  // namespace rollagram::stitch
