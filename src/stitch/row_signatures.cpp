#include "stitch/row_signatures.h"

#include <nmmintrin.h>

#include <cstring>

#include "stitch/thresholds.h"

namespace rollagram::stitch {

namespace {

inline std::uint32_t fold(std::uint64_t h) { return std::uint32_t(h ^ (h >> 32)); }

// CRC-32C over the segment's pixels, two at a time, the odd last one on its own.
__attribute__((target("sse4.2"))) std::uint32_t segmentHashCrc(const std::uint32_t* px, int count) {
  std::uint64_t crc = 0xFFFFFFFFu;
  for (int i = 0; i + 1 < count; i += 2) {
    std::uint64_t word;
    std::memcpy(&word, px + i, 8);
    crc = _mm_crc32_u64(crc, word);
  }
  if (count % 2) crc = _mm_crc32_u32(std::uint32_t(crc), px[count - 1]);
  return fold(crc);
}

// The same job without the CRC instruction: a multiplicative hash, as good at telling rows apart.
std::uint32_t segmentHashPortable(const std::uint32_t* px, int count) {
  std::uint64_t h = 0xFFFFFFFFu;
  for (int i = 0; i < count; ++i) {
    h = (h ^ px[i]) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  return fold(h);
}

__attribute__((target("sse4.2"))) void hashRowsSse42(const cv::Mat& bgra, int top, int rows, const ColumnRuns& segments,
                                                     std::uint32_t* out) {
  for (int r = 0; r < rows; ++r) {
    const auto* line = bgra.ptr<std::uint32_t>(top + r);
    for (const auto& [a, b] : segments) *out++ = segmentHashCrc(line + a, b - a);
  }
}

void hashRowsPortable(const cv::Mat& bgra, int top, int rows, const ColumnRuns& segments, std::uint32_t* out) {
  for (int r = 0; r < rows; ++r) {
    const auto* line = bgra.ptr<std::uint32_t>(top + r);
    for (const auto& [a, b] : segments) *out++ = segmentHashPortable(line + a, b - a);
  }
}

bool hasSse42() {
  static const bool supported = __builtin_cpu_supports("sse4.2");
  return supported;
}

}  // namespace

ColumnRuns segmentsOf(const StaticRegions& regions) {
  ColumnRuns segments;
  for (const auto& [first, end] : regions.movingColumns) {
    const int width = end - first;
    if (width <= 0) continue;
    // Equal widths within a run: no sliver of a few pixels at its end.
    const int count = (width + thresholds::kSegmentWidth - 1) / thresholds::kSegmentWidth;
    for (int i = 0; i < count; ++i) segments.push_back({first + width * i / count, first + width * (i + 1) / count});
  }
  return segments;
}

RowSignatures::RowSignatures(const cv::Mat& bgra, const StaticRegions& regions, const ColumnRuns& segments) {
  if (bgra.empty() || bgra.type() != CV_8UC4 || bgra.rows != regions.rows || bgra.cols != regions.cols) return;
  rows_ = std::max(0, regions.contentRows());
  segments_ = int(segments.size());
  hashes_.resize(std::size_t(rows_) * std::size_t(segments_));
  if (empty()) return;
  if (hasSse42()) {
    hashRowsSse42(bgra, regions.top, rows_, segments, hashes_.data());
  } else {
    hashRowsPortable(bgra, regions.top, rows_, segments, hashes_.data());
  }
}

}  // namespace rollagram::stitch
