#pragma once

#include <opencv2/core/mat.hpp>
#include <vector>

namespace rollagram::stitch {

// Parts of a capture that stay put while the content scrolls: a fixed header (top rows), a fixed
// footer (bottom rows) and fixed side columns (rails, sticky navigation). They match in place in
// every frame, so they must stay out of every comparison: in place they fake "no movement", and at
// a real offset they fake a mismatch. A scrollbar is not static (its thumb moves) and is tolerated
// as a little noise in the row test.
struct StaticRegions {
  int rows = 0;  // frame size the regions were found in
  int cols = 0;
  int top = 0;     // fixed rows at the top
  int bottom = 0;  // fixed rows at the bottom
  // Runs [first, end) of columns that move with the content; columns outside them are static.
  std::vector<std::pair<int, int>> movingColumns;

  // Rows that move with the content.
  int contentRows() const { return rows - top - bottom; }
  int movingColumnCount() const;
  // True when nothing moved at all between the frames it was found in.
  bool allStatic() const { return movingColumns.empty() || contentRows() <= 0; }
  // Nothing excluded: every row and column compared.
  static StaticRegions none(int rows, int cols);

  bool operator==(const StaticRegions&) const = default;
};

// The static parts of frames of one capture (8-bit gray, equal sizes, at least two): rows and
// columns whose pixels are identical in every frame. A row counts as static when at most
// `rowTolerance` of its pixels changed (a scrollbar's thumb crossing a fixed header); by default a
// thirty-second of the width.
StaticRegions detectStaticRegions(const std::vector<cv::Mat>& grays, int rowTolerance = -1);

// Footer rows only (fixed rows at the bottom), from four-channel frames; cheap enough to run on every
// stitch even when no pair needs measuring.
int detectStaticFooter(const std::vector<cv::Mat>& frames, int rowTolerance = -1);

}  // namespace rollagram::stitch
