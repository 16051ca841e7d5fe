#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rollagram::support {

// Compares a stitched image with the ideal one row by row and explains a deviation in terms of the
// expected rows: which ranges the result shows, which are missing, which appear twice, and which
// result rows match nothing at all (fill colour, a seam in the wrong place, a mixed row).
//
// Only the columns [columnBegin, columnEnd) are compared, so chrome that cannot be joined exactly
// (a scrollbar thumb, a sticky side column) can be left out.

struct RowRange {
  int begin = 0;  // first row
  int end = 0;    // one past the last row
  int size() const { return end - begin; }
  bool operator==(const RowRange&) const = default;
};

// Result rows [resultBegin, resultBegin + length) equal expected rows [expectedBegin, expectedBegin + length).
struct RowSegment {
  int resultBegin = 0;
  int expectedBegin = 0;
  int length = 0;
};

struct RowComparison {
  int resultHeight = 0;
  int expectedHeight = 0;
  bool widthsDiffer = false;
  int firstDifferentRow = -1;  // -1 when both are identical (same height, every row equal)
  std::vector<RowSegment> segments;
  std::vector<RowRange> missing;     // expected rows no result row shows
  std::vector<RowRange> duplicated;  // expected rows the result shows more than once
  std::vector<RowRange> foreign;     // result rows equal to no expected row

  bool exact() const { return firstDifferentRow < 0; }
  std::string describe() const;
};

RowComparison compareRows(const QImage& result, const QImage& expected, int columnBegin = 0, int columnEnd = -1);

// For EXPECT_TRUE / ASSERT_TRUE: success when identical, else the description.
::testing::AssertionResult rowsIdentical(const QImage& result, const QImage& expected, int columnBegin = 0,
                                         int columnEnd = -1);

// The area of `colour` connected to the first pixel of that colour going down from the middle of
// `image` (the background of a text view in a window's picture): its bounding box, and which pixels
// the fill reached (row by row, image width). None when that column never shows the colour.
struct FilledArea {
  QRect box;
  std::vector<char> filled;
};
std::optional<FilledArea> fillFromMiddle(const QImage& image, QRgb colour);
// The area of `colour` connected to `seed`; none when the seed has another colour.
std::optional<FilledArea> fillFrom(const QImage& image, QRgb colour, QPoint seed);
// The first area of `colour` at least `minimum` in size met going down the middle column (a text
// view's background in a picture of the whole screen, below a title bar's highlights).
std::optional<FilledArea> largeAreaInMiddleColumn(const QImage& image, QRgb colour, QSize minimum);

}  // namespace rollagram::support
