#include "stitch/overlap_measurement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "core/log.h"
#include "stitch/image_matrix.h"

namespace rollagram::stitch {

namespace {

constexpr std::int64_t kUnset = std::numeric_limits<std::int64_t>::max();

// Lowest SAD of a search and the runner-up. A new best pushes the old best down to second place;
// anything else can only lower the second.
struct SearchResult {
  std::int64_t best = kUnset;
  std::int64_t second = kUnset;
  int offset = 0;
  int bandHeight = 0;
  bool searched = false;
};

// Band height of a search whose last offset is `end`: three quarters of the frame, less where
// that band would run off the bottom, but never below 50 rows.
std::int64_t bandHeightFor(std::int64_t rows, std::int64_t end) {
  std::int64_t h = std::min(3 * rows / 4, rows - end);
  return h < 51 ? 50 : h;
}

// Compares the later frame's top `bandHeight` rows with the earlier frame at every offset of
// [first, last] whose band fits into the frame, as if one at a time in ascending order.
void searchOffsets(SadKernel kernel, const cv::Mat& earlier, const cv::Mat& later, std::int64_t first,
                   std::int64_t last, std::int64_t bandHeight, SearchResult& result) {
  const std::int64_t rows = earlier.rows;
  last = std::min(last, rows - bandHeight);
  first = std::max<std::int64_t>(first, 0);
  if (last < first) return;
  // Offsets above the second lowest found so far cannot change the result.
  const TwoLowestSads window =
      twoLowestSads(kernel, earlier, later, int(first), int(last), int(bandHeight), result.second);
  if (window.best < result.best) {
    result.second = std::min(result.best, window.second);
    result.best = window.best;
    result.offset = window.offset;
    result.bandHeight = int(bandHeight);
  } else {
    result.second = std::min(result.second, window.best);
  }
  result.searched = true;
}

struct CoarseCandidates {
  int best = -1;
  int second = -1;
};

// Every offset of the quarter-size frames, keeping the best position and a runner-up at least
// four small rows away from it, so a second, distinct match gets refined too.
CoarseCandidates coarseCandidates(SadKernel kernel, const cv::Mat& earlier, const cv::Mat& later) {
  CoarseCandidates c;
  cv::Mat smallEarlier, smallLater;
  if (kernel == SadKernel::literal) {
    cv::resize(earlier, smallEarlier, cv::Size(), 0.25, 0.25, cv::INTER_AREA);
    cv::resize(later, smallLater, cv::Size(), 0.25, 0.25, cv::INTER_AREA);
  } else {
    quarterSize(earlier, smallEarlier);
    quarterSize(later, smallLater);
  }
  const int sRows = smallEarlier.rows;
  int band = sRows / 4;
  if (band < 41) band = 40;
  const int last = sRows - band - 2;
  if (last < 2 || smallLater.size() != smallEarlier.size()) return c;
  std::vector<std::int64_t> sads(static_cast<size_t>(last - 2 + 1));
  sadOverOffsets(kernel, smallEarlier, smallLater, 2, last, band, sads.data());
  std::int64_t bestSad = kUnset, secondSad = kUnset;
  for (int d = 2; d <= last; ++d) {
    const std::int64_t s = sads[size_t(d - 2)];
    if (s < bestSad) {
      if (c.best < 0 || std::abs(d - c.best) >= 4) {
        secondSad = bestSad;
        c.second = c.best;
      }
      bestSad = s;
      c.best = d;
    } else if (s < secondSad && std::abs(d - c.best) >= 4) {
      secondSad = s;
      c.second = d;
    }
  }
  return c;
}

double ratioOrOne(std::int64_t value, std::int64_t reference) {
  return reference > 0 ? double(value) / double(reference) : 1.0;
}

}  // namespace

OffsetMeasurement measureOffset(const cv::Mat& earlierGray, const cv::Mat& laterGray, int coordOffset,
                                SadKernel kernel) {
  OffsetMeasurement m;
  m.offset = coordOffset;
  m.confidence = 1.0;
  const cv::Mat& P = earlierGray;
  const cv::Mat& N = laterGray;
  const std::int64_t rows = P.rows;
  const std::int64_t cols = P.cols;
  // Frames of different sizes cannot be compared row against row, and a frame of 10 rows or
  // fewer leaves nothing to compare in place: both keep the prediction, like an empty frame.
  const std::int64_t h0 = std::min(3 * rows / 4, rows - 10);
  if (P.empty() || N.empty() || P.size() != N.size() || h0 < 1) return m;

  // Static test: the top of both frames compared in place.
  std::int64_t staticSad = 0;
  sadOverOffsets(kernel, P, N, 0, 0, int(h0), &staticSad);
  m.staticNorm = double(staticSad) / double(cols * h0);
  if (m.staticNorm < 0.5) {
    m.outcome = OffsetMeasurement::Outcome::staticFrame;
    m.offset = 0;
    m.confidence = 0;
    core::Log::system(core::format("[rollagram] SAD: static frame (norm=%.2f), offset=0", m.staticNorm));
    return m;
  }

  // Local search around the prediction.
  const std::int64_t c = coordOffset;
  const std::int64_t lo = std::max<std::int64_t>(c, 40) - 30;
  const std::int64_t hi = std::min(c + 30, rows - 10);
  const std::int64_t hL = bandHeightFor(rows, hi);
  SearchResult local;
  local.offset = coordOffset;
  searchOffsets(kernel, P, N, lo, hi, hL, local);
  if (local.second == kUnset) local.second = local.best;
  m.localOffset = local.offset;
  m.localSad = local.best;
  m.localSecondSad = local.second;
  m.localNorm = double(local.best) / double(cols * hL);
  const double localConf = ratioOrOne(local.best, local.second);
  core::Log::system(
      core::format("[rollagram] SAD local: offset=%d SAD=%ld conf=%.3f norm=%.1f (coord=%d range=[%d,%d])",
                   local.offset, long(local.best), localConf, m.localNorm, coordOffset, int(lo), int(hi)));
  if (local.offset != lo && local.offset != hi && localConf < 0.3 && m.localNorm <= 6.0) {
    m.outcome = OffsetMeasurement::Outcome::local;
    m.offset = local.offset;
    m.confidence = localConf;
    m.sad = local.best;
    m.secondSad = local.second;
    return m;
  }

  // Wide search: candidates from the quarter-size frames, refined at full size.
  const CoarseCandidates coarse = coarseCandidates(kernel, P, N);
  SearchResult wide;
  wide.offset = local.offset;
  for (const int p : {coarse.best, coarse.second}) {
    if (p <= 0) continue;
    const std::int64_t start = std::max<std::int64_t>(4 * std::int64_t(p), 26) - 16;
    const std::int64_t end = std::min<std::int64_t>(4 * std::int64_t(p) + 16, rows - 10);
    searchOffsets(kernel, P, N, start, end, bandHeightFor(rows, end), wide);
  }
  if (wide.second == kUnset) wide.second = wide.best;
  m.wideOffset = wide.offset;
  m.wideSad = wide.best;
  m.wideSecondSad = wide.second;
  m.wideNorm = wide.searched ? double(wide.best) / double(cols * wide.bandHeight) : std::numeric_limits<double>::max();

  // A wide match far from the prediction must be much better to be believed.
  const bool far = std::fabs(double(wide.offset) - double(c)) > std::max(96.0, double(c) * 0.5);
  const bool wideWins = far ? m.wideNorm < 0.4 * m.localNorm : m.wideNorm < 0.9 * m.localNorm;
  const double chosenNorm = wideWins ? m.wideNorm : m.localNorm;

  if (1.15 * chosenNorm >= m.staticNorm) {
    m.outcome = OffsetMeasurement::Outcome::nearStatic;
    m.offset = 0;
    m.confidence = 0;
    core::Log::system(core::format("[rollagram] SAD: near-static (staticNorm=%.2f vs best=%.2f), offset=0",
                                   m.staticNorm, chosenNorm));
    return m;
  }

  const SearchResult& chosen = wideWins ? wide : local;
  m.outcome = wideWins ? OffsetMeasurement::Outcome::chosenWide : OffsetMeasurement::Outcome::chosenLocal;
  m.offset = chosen.offset;
  m.sad = chosen.best;
  m.secondSad = chosen.second;
  m.confidence = ratioOrOne(chosen.best, chosen.second);
  core::Log::system(core::format(
      "[rollagram] SAD: offset=%d SAD=%ld conf=%.3f (coord=%d local=%d/%.1f wide=%d/%.1f %s)", m.offset, long(m.sad),
      m.confidence, coordOffset, local.offset, m.localNorm, wide.offset, m.wideNorm, wideWins ? "WIDE" : "local"));
  return m;
}

OffsetMeasurement measureImageOffset(const QImage& earlier, const QImage& later, int coordOffset) {
  thread_local cv::Mat earlierGray, laterGray;
  grayMatrixInto(earlier, earlierGray);
  grayMatrixInto(later, laterGray);
  return measureOffset(earlierGray, laterGray, coordOffset);
}

}  // namespace rollagram::stitch
