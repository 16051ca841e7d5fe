#include "stitch/row_signatures.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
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

// A different odd multiplier for every pixel position of a segment: the hash is the sum of
// pixel × multiplier (modulo 2^32), so a single changed pixel always changes it, and any other
// change does with odds of 2^-32.
constexpr std::array<std::uint32_t, 128> kPositionMultipliers = [] {
  std::array<std::uint32_t, 128> m{};
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (auto& v : m) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    v = std::uint32_t(x) | 1u;
  }
  return m;
}();

// Spreads the bits of a sum: the index takes its slots from the high ones.
inline std::uint32_t spread(std::uint32_t h) {
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

constexpr std::array<std::uint32_t, 8> kLaneMultipliers{0x85EBCA6Bu, 0xC2B2AE35u, 0x27D4EB2Fu, 0x165667B1u,
                                                        0x9E3779B1u, 0x7FEB352Du, 0x846CA68Bu, 0xB5297A4Du};

// Eight pixels a step: the multiply-adds of one segment row run side by side in the lanes, which
// are weighted with multipliers of their own and added up.
__attribute__((target("avx2"))) std::uint32_t segmentHashAvx2(const std::uint32_t* px, int count) {
  __m256i sums = _mm256_setzero_si256();
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + i));
    const __m256i factors = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kPositionMultipliers.data() + i));
    sums = _mm256_add_epi32(sums, _mm256_mullo_epi32(pixels, factors));
  }
  const __m256i laneFactors = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLaneMultipliers.data()));
  sums = _mm256_mullo_epi32(sums, laneFactors);
  __m128i x = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0x4E));
  x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0xB1));
  std::uint32_t h = std::uint32_t(_mm_cvtsi128_si32(x)) + std::uint32_t(count) * 0x27D4EB2Fu;
  for (; i < count; ++i) h += px[i] * kPositionMultipliers[std::size_t(i)];
  return spread(h);
}

// The usual segment of exactly 64 pixels, with every multiplier held in a register.
__attribute__((target("avx2"))) void hashRowsAvx2(const cv::Mat& bgra, int top, int rows, const ColumnRuns& segments,
                                                  std::uint32_t* out) {
  __m256i factors[8];
  for (int v = 0; v < 8; ++v)
    factors[v] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kPositionMultipliers.data() + 8 * v));
  const __m256i laneFactors = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLaneMultipliers.data()));
  for (int r = 0; r < rows; ++r) {
    const auto* line = bgra.ptr<std::uint32_t>(top + r);
    for (const auto& [a, b] : segments) {
      if (b - a != 64) {
        *out++ = segmentHashAvx2(line + a, b - a);
        continue;
      }
      const auto* px = reinterpret_cast<const __m256i*>(line + a);
      __m256i s0 = _mm256_mullo_epi32(_mm256_loadu_si256(px + 0), factors[0]);
      __m256i s1 = _mm256_mullo_epi32(_mm256_loadu_si256(px + 1), factors[1]);
      s0 = _mm256_add_epi32(s0, _mm256_mullo_epi32(_mm256_loadu_si256(px + 2), factors[2]));
      s1 = _mm256_add_epi32(s1, _mm256_mullo_epi32(_mm256_loadu_si256(px + 3), factors[3]));
      s0 = _mm256_add_epi32(s0, _mm256_mullo_epi32(_mm256_loadu_si256(px + 4), factors[4]));
      s1 = _mm256_add_epi32(s1, _mm256_mullo_epi32(_mm256_loadu_si256(px + 5), factors[5]));
      s0 = _mm256_add_epi32(s0, _mm256_mullo_epi32(_mm256_loadu_si256(px + 6), factors[6]));
      s1 = _mm256_add_epi32(s1, _mm256_mullo_epi32(_mm256_loadu_si256(px + 7), factors[7]));
      const __m256i sums = _mm256_mullo_epi32(_mm256_add_epi32(s0, s1), laneFactors);
      __m128i x = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
      x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0x4E));
      x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0xB1));
      *out++ = spread(std::uint32_t(_mm_cvtsi128_si32(x)) + 64u * 0x27D4EB2Fu);
    }
  }
}

bool hasSse42() {
  static const bool supported = __builtin_cpu_supports("sse4.2");
  return supported;
}

bool hasAvx2() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}

}  // namespace

ColumnRuns segmentsOf(const StaticRegions& regions) {
  ColumnRuns segments;
  const int width = thresholds::kSegmentWidth;
  for (const auto& [first, end] : regions.movingColumns) {
    // Whole segments (the hash's fast case), a remainder narrower than a quarter segment joined to
    // the one before rather than left as a sliver.
    for (int a = first; a < end;) {
      int b = std::min(end, a + width);
      if (end - b < width / 4) b = end;
      segments.push_back({a, b});
      a = b;
    }
  }
  return segments;
}

RowSignatures::RowSignatures(const cv::Mat& bgra, const StaticRegions& regions, const ColumnRuns& segments) {
  if (bgra.empty() || bgra.type() != CV_8UC4 || bgra.rows != regions.rows || bgra.cols != regions.cols) return;
  rows_ = std::max(0, regions.contentRows());
  segments_ = int(segments.size());
  hashes_.resize(std::size_t(rows_) * std::size_t(segments_));
  if (empty()) return;
  const auto fits = [](const auto& s) { return s.second - s.first <= int(kPositionMultipliers.size()); };
  if (hasAvx2() && std::all_of(segments.begin(), segments.end(), fits)) {
    hashRowsAvx2(bgra, regions.top, rows_, segments, hashes_.data());
  } else if (hasSse42()) {
    hashRowsSse42(bgra, regions.top, rows_, segments, hashes_.data());
  } else {
    hashRowsPortable(bgra, regions.top, rows_, segments, hashes_.data());
  }
}

}  // namespace rollagram::stitch
