#include "support/row_comparison.h"

#include <gtest/gtest.h>

#include <vector>

namespace rollagram::support {
namespace {

// Each entry is one row's colour key; equal keys give equal rows.
QImage rowsOf(const std::vector<int>& keys) {
  QImage image(8, static_cast<int>(keys.size()), QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < image.height(); ++y) {
    const int k = keys[static_cast<size_t>(y)];
    for (int x = 0; x < 8; ++x) image.setPixel(x, y, qRgb(k & 0xff, (k >> 8) & 0xff, 7));
  }
  return image;
}

std::vector<int> range(int begin, int end) {
  std::vector<int> out;
  for (int i = begin; i < end; ++i) out.push_back(i);
  return out;
}

std::vector<int> concat(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

struct Case {
  const char* name;
  std::vector<int> result;
  int firstDifferentRow;
  std::vector<RowRange> missing;
  std::vector<RowRange> duplicated;
  std::vector<RowRange> foreign;
};

TEST(RowComparison, NamesMissingDuplicatedAndForeignRows) {
  const std::vector<int> expected = range(0, 100);
  const std::vector<Case> cases = {
      {"identical", range(0, 100), -1, {}, {}, {}},
      {"rows skipped at a seam", concat({range(0, 40), range(55, 100)}), 40, {{40, 55}}, {}, {}},
      {"rows repeated at a seam", concat({range(0, 60), range(50, 100)}), 60, {}, {{50, 60}}, {}},
      {"fill rows at the top", concat({std::vector<int>(5, 9999), range(5, 100)}), 0, {{0, 5}}, {}, {{0, 5}}},
      {"bottom cut off", range(0, 90), 90, {{90, 100}}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RowComparison cmp = compareRows(rowsOf(c.result), rowsOf(expected));
    EXPECT_EQ(cmp.firstDifferentRow, c.firstDifferentRow) << cmp.describe();
    EXPECT_EQ(cmp.missing, c.missing) << cmp.describe();
    EXPECT_EQ(cmp.duplicated, c.duplicated) << cmp.describe();
    EXPECT_EQ(cmp.foreign, c.foreign) << cmp.describe();
  }
}

TEST(RowComparison, ComparesOnlyTheGivenColumnsAndDescribesTheDeviation) {
  QImage expected = rowsOf(range(0, 30));
  QImage result = expected.copy();
  result.setPixel(7, 12, qRgb(1, 2, 3));
  EXPECT_TRUE(rowsIdentical(result, expected, 0, 7));
  const ::testing::AssertionResult failed = rowsIdentical(result, expected);
  ASSERT_FALSE(failed);
  EXPECT_NE(std::string(failed.message()).find("first differing row 12"), std::string::npos) << failed.message();
  EXPECT_NE(std::string(failed.message()).find("result rows matching nothing: 12-12 (1)"), std::string::npos)
      << failed.message();
}

}  // namespace
}  // namespace rollagram::support
