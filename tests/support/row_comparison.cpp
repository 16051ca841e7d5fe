#include "support/row_comparison.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <unordered_map>

namespace rollagram::support {
namespace {

constexpr int kMaxRun = 4096;  // enough to tell repeated content apart without quadratic cost on blank stretches

std::vector<std::uint64_t> rowHashes(const QImage& image, int columnBegin, int columnEnd) {
  const QImage converted = image.format() == QImage::Format_ARGB32_Premultiplied
                               ? image
                               : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  std::vector<std::uint64_t> hashes(static_cast<size_t>(converted.height()));
  const int begin = std::clamp(columnBegin, 0, converted.width());
  const int end = std::clamp(columnEnd < 0 ? converted.width() : columnEnd, begin, converted.width());
  for (int y = 0; y < converted.height(); ++y) {
    const uchar* bytes = converted.constScanLine(y) + begin * 4;
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (int i = 0; i < (end - begin) * 4; ++i) {
      h ^= bytes[i];
      h *= 1099511628211ull;
    }
    hashes[static_cast<size_t>(y)] = h;
  }
  return hashes;
}

std::vector<RowRange> rangesWhere(const std::vector<int>& values, bool (*test)(int)) {
  std::vector<RowRange> out;
  for (int i = 0; i < static_cast<int>(values.size()); ++i) {
    if (!test(values[static_cast<size_t>(i)])) continue;
    if (!out.empty() && out.back().end == i) {
      out.back().end = i + 1;
    } else {
      out.push_back({i, i + 1});
    }
  }
  return out;
}

void writeRanges(std::ostringstream& out, const char* label, const std::vector<RowRange>& ranges) {
  if (ranges.empty()) return;
  out << "; " << label << ":";
  const size_t shown = std::min<size_t>(ranges.size(), 8);
  for (size_t i = 0; i < shown; ++i) {
    out << (i ? ", " : " ") << ranges[i].begin << "-" << ranges[i].end - 1 << " (" << ranges[i].size() << ")";
  }
  if (ranges.size() > shown) out << ", … " << ranges.size() - shown << " more";
}

}  // namespace

RowComparison compareRows(const QImage& result, const QImage& expected, int columnBegin, int columnEnd) {
  RowComparison cmp;
  cmp.resultHeight = result.height();
  cmp.expectedHeight = expected.height();
  cmp.widthsDiffer = result.width() != expected.width();
  const std::vector<std::uint64_t> got = rowHashes(result, columnBegin, columnEnd);
  const std::vector<std::uint64_t> want = rowHashes(expected, columnBegin, columnEnd);

  const int common = std::min(cmp.resultHeight, cmp.expectedHeight);
  for (int y = 0; y < common && cmp.firstDifferentRow < 0; ++y) {
    if (got[static_cast<size_t>(y)] != want[static_cast<size_t>(y)]) cmp.firstDifferentRow = y;
  }
  if (cmp.firstDifferentRow < 0 && (cmp.resultHeight != cmp.expectedHeight || cmp.widthsDiffer)) {
    cmp.firstDifferentRow = common;
  }

  std::unordered_map<std::uint64_t, std::vector<int>> where;
  for (int y = 0; y < cmp.expectedHeight; ++y) where[want[static_cast<size_t>(y)]].push_back(y);
  auto runLength = [&](int r, int e) {
    int n = 0;
    while (n < kMaxRun && r + n < cmp.resultHeight && e + n < cmp.expectedHeight &&
           got[static_cast<size_t>(r + n)] == want[static_cast<size_t>(e + n)]) {
      ++n;
    }
    return n;
  };

  // Greedy: continue the current segment while it matches, else jump to the expected row that
  // matches longest (ties: closest to where the previous segment ended).
  std::vector<int> coverage(static_cast<size_t>(cmp.expectedHeight), 0);
  std::vector<int> unmatched(static_cast<size_t>(cmp.resultHeight), 0);
  int next = 0;  // expected row that would continue the current segment
  for (int r = 0; r < cmp.resultHeight;) {
    int start = -1;
    int length = 0;
    if (next < cmp.expectedHeight && got[static_cast<size_t>(r)] == want[static_cast<size_t>(next)]) {
      start = next;
      length = runLength(r, next);
    } else if (auto it = where.find(got[static_cast<size_t>(r)]); it != where.end()) {
      for (int e : it->second) {
        const int n = runLength(r, e);
        if (n > length || (n == length && std::abs(e - next) < std::abs(start - next))) {
          start = e;
          length = n;
        }
      }
    }
    if (start < 0) {
      unmatched[static_cast<size_t>(r)] = 1;
      ++r;
      continue;
    }
    if (!cmp.segments.empty() && cmp.segments.back().resultBegin + cmp.segments.back().length == r &&
        cmp.segments.back().expectedBegin + cmp.segments.back().length == start) {
      cmp.segments.back().length += length;
    } else {
      cmp.segments.push_back({r, start, length});
    }
    for (int i = 0; i < length; ++i) ++coverage[static_cast<size_t>(start + i)];
    r += length;
    next = start + length;
  }
  cmp.missing = rangesWhere(coverage, [](int c) { return c == 0; });
  cmp.duplicated = rangesWhere(coverage, [](int c) { return c > 1; });
  cmp.foreign = rangesWhere(unmatched, [](int c) { return c == 1; });
  return cmp;
}

std::string RowComparison::describe() const {
  std::ostringstream out;
  if (exact()) {
    out << "identical (" << resultHeight << " rows)";
    return out.str();
  }
  out << "result " << resultHeight << " rows, expected " << expectedHeight << " rows";
  if (widthsDiffer) out << " (widths differ)";
  out << "; first differing row " << firstDifferentRow;
  out << "; result rows → expected rows:";
  const size_t shown = std::min<size_t>(segments.size(), 10);
  for (size_t i = 0; i < shown; ++i) {
    const RowSegment& s = segments[i];
    out << (i ? ", " : " ") << s.resultBegin << "-" << s.resultBegin + s.length - 1 << "→" << s.expectedBegin << "-"
        << s.expectedBegin + s.length - 1;
  }
  if (segments.size() > shown) out << ", … " << segments.size() - shown << " more";
  writeRanges(out, "missing expected rows", missing);
  writeRanges(out, "duplicated expected rows", duplicated);
  writeRanges(out, "result rows matching nothing", foreign);
  return out.str();
}

::testing::AssertionResult rowsIdentical(const QImage& result, const QImage& expected, int columnBegin, int columnEnd) {
  if (result.isNull() || expected.isNull()) {
    return ::testing::AssertionFailure() << (result.isNull() ? "result" : "expected") << " image is null";
  }
  const RowComparison cmp = compareRows(result, expected, columnBegin, columnEnd);
  if (cmp.exact()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << cmp.describe();
}

std::optional<FilledArea> fillFromMiddle(const QImage& image, QRgb colour) {
  QPoint seed(-1, -1);
  for (int y = image.height() / 2; y < image.height() && seed.y() < 0; ++y) {
    if (image.pixel(image.width() / 2, y) == colour) seed = {image.width() / 2, y};
  }
  if (seed.y() < 0) return std::nullopt;
  return fillFrom(image, colour, seed);
}

std::optional<FilledArea> largeAreaInMiddleColumn(const QImage& image, QRgb colour, QSize minimum) {
  for (int y = 0; y < image.height(); ++y) {
    if (image.pixel(image.width() / 2, y) != colour) continue;
    std::optional<FilledArea> area = fillFrom(image, colour, QPoint(image.width() / 2, y));
    if (area->box.width() >= minimum.width() && area->box.height() >= minimum.height()) return area;
    y = area->box.bottom();
  }
  return std::nullopt;
}

std::optional<FilledArea> fillFrom(const QImage& image, QRgb colour, QPoint seed) {
  if (!image.rect().contains(seed) || image.pixel(seed) != colour) return std::nullopt;
  FilledArea area{QRect(seed, QSize(1, 1)), std::vector<char>(size_t(image.width()) * size_t(image.height()), 0)};
  std::vector<QPoint> stack{seed};
  while (!stack.empty()) {
    const QPoint p = stack.back();
    stack.pop_back();
    if (p.x() < 0 || p.y() < 0 || p.x() >= image.width() || p.y() >= image.height()) continue;
    char& mark = area.filled[size_t(p.y()) * size_t(image.width()) + size_t(p.x())];
    if (mark || image.pixel(p) != colour) continue;
    mark = 1;
    area.box |= QRect(p, QSize(1, 1));
    stack.insert(stack.end(), {{p.x() + 1, p.y()}, {p.x() - 1, p.y()}, {p.x(), p.y() + 1}, {p.x(), p.y() - 1}});
  }
  return area;
}

}  // namespace rollagram::support
