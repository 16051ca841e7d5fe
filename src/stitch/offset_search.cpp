#include "stitch/offset_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>

#include "core/log.h"

namespace rollagram::stitch {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Mean vertical gradient below which a band is featureless (blank page, flat colour): a match
// there says nothing about the offset.
constexpr double kMinTexture = 0.1;
// A real match is far closer than the band's own row-to-row change; a match of two nearly blank
// bands is not (it matches about as well anywhere).
constexpr double kMaxMatchShareOfTexture = 0.25;
constexpr double kMinCoarseTexture = 0.3;
constexpr int kTextureStep = 4;
// Two matches this close in norm are the same within rendering noise (scrollbar thumb, cursor).
constexpr double kTieAbsolute = 0.5;
constexpr double kTieRelative = 0.2;
constexpr int kLocalRadius = 30;
constexpr int kRefineRadius = 4;
constexpr int kCoarseCandidates = 6;
// A match worse than this (mean gray difference) is no match: real scrolled content repeats its
// pixels exactly, apart from small moving things.
constexpr double kMaxMatchNorm = 3.0;
constexpr double kMaxMatchShareOfStatic = 0.15;

// The moving part of a pair of frames at one resolution: per run of moving columns, views of
// the moving rows of both frames, plus the later frame's row-gradient prefix sums.
struct Content {
  std::vector<cv::Mat> earlier;
  std::vector<cv::Mat> later;
  int rows = 0;
  int width = 0;
  std::vector<double> gradientPrefix;  // gradientPrefix[r] = Σ gradients of rows < r

  bool empty() const { return rows <= 0 || width <= 0; }

  // Band used for an offset: the whole overlap, at most three quarters of the moving rows.
  int band(int offset) const { return std::min(3 * rows / 4, rows - offset); }

  double texture(int band) const {
    if (band < 2) return 0;
    return gradientPrefix[static_cast<std::size_t>(band - 1)] / (static_cast<double>(band - 1) * width);
  }
};

Content makeContent(const cv::Mat& earlier, const cv::Mat& later, int top, int bottomEdge,
                    const std::vector<std::pair<int, int>>& columns) {
  Content c;
  c.rows = std::max(0, bottomEdge - top);
  if (c.rows <= 0) return c;
  for (const auto& [first, end] : columns) {
    if (end <= first) continue;
    const cv::Rect rect(first, top, end - first, c.rows);
    c.earlier.push_back(earlier(rect));
    c.later.push_back(later(rect));
    c.width += end - first;
  }
  // Texture only matters within the largest band any offset uses (three quarters of the rows).
  const int textureRows = std::max(2, 3 * c.rows / 4 + 1);
  c.gradientPrefix.assign(static_cast<std::size_t>(c.rows), 0.0);
  cv::Mat rowSums = cv::Mat::zeros(std::min(textureRows, c.rows) - 1, 1, CV_32S);
  for (const cv::Mat& run : c.later) {
    const int n = std::min(textureRows, run.rows);
    if (n <= kTextureStep) continue;
    cv::Mat diff, sums;
    // Rows kTextureStep apart: a smooth gradient (a photo, a shaded panel) changes little from one
    // row to the next but plainly over a few, while a blank band stays at zero either way.
    cv::absdiff(run.rowRange(0, n - kTextureStep), run.rowRange(kTextureStep, n), diff);
    cv::reduce(diff, sums, 1, cv::REDUCE_SUM, CV_32S);
    rowSums.rowRange(0, sums.rows) += sums;
  }
  for (int r = 0; r + 1 < c.rows; ++r) {
    const double sum = r < rowSums.rows ? rowSums.at<int>(r) : 0.0;
    c.gradientPrefix[static_cast<std::size_t>(r + 1)] = c.gradientPrefix[static_cast<std::size_t>(r)] + sum;
  }
  return c;
}

std::int64_t sadAt(SadKernel kernel, const Content& c, int offset, int band) {
  std::int64_t total = 0;
  for (std::size_t i = 0; i < c.earlier.size(); ++i) {
    std::int64_t s = 0;
    sadOverOffsets(kernel, c.earlier[i], c.later[i], offset, offset, band, &s);
    total += s;
  }
  return total;
}

struct Scored {
  int offset = 0;
  double norm = kInfinity;
  std::int64_t sad = 0;
  double texture = 0;
};

// Norms of every offset in [first, last], each with its own overlap band. Offsets sharing the
// full-height band are measured in one pass.
// Offsets past the full band are measured in chunks of this many, each chunk with the band its
// last offset allows: one kernel pass per chunk instead of one per offset.
constexpr int kBandChunk = 16;

// Norms of every offset in [first, last]. Offsets up to rows − ¾·rows share the full band;
// beyond it the band shrinks with the offset, chunk by chunk (maxChunk offsets at most), so
// every offset keeps the largest overlap a whole chunk has.
std::vector<Scored> scoreRange(SadKernel kernel, const Content& c, int first, int last, int maxChunk = kBandChunk) {
  std::vector<Scored> out;
  if (last < first) return out;
  out.reserve(static_cast<std::size_t>(last - first + 1));
  const int fullBand = 3 * c.rows / 4;
  const int sharedLast = c.rows - fullBand;
  std::vector<std::int64_t> sums, part;
  for (int a = first; a <= last;) {
    const int b =
        a <= sharedLast ? std::min(last, std::max(sharedLast, a + maxChunk - 1)) : std::min(last, a + maxChunk - 1);
    const int band = std::min(fullBand, c.rows - b);
    if (band < 1) break;
    sums.assign(static_cast<std::size_t>(b - a + 1), 0);
    part.resize(sums.size());
    for (std::size_t i = 0; i < c.earlier.size(); ++i) {
      sadOverOffsets(kernel, c.earlier[i], c.later[i], a, b, band, part.data());
      for (std::size_t k = 0; k < sums.size(); ++k) sums[k] += part[k];
    }
    const double texture = c.texture(band);
    const double pixels = static_cast<double>(band) * c.width;
    for (int o = a; o <= b; ++o) {
      const std::int64_t sad = sums[static_cast<std::size_t>(o - a)];
      out.push_back({o, static_cast<double>(sad) / pixels, sad, texture});
    }
    a = b + 1;
  }
  return out;
}

// Full-size offsets of the best distinct local minima of a pass over quarter-size frames. The
// later frame is shrunk twice, from its first row and from its third, so that every offset is
// within one row of a coarse position (a match half a small row off can look worse than a
// wrong one on fine text).
std::vector<int> coarseCandidates(SadKernel kernel, const cv::Mat& earlierGray, const cv::Mat& laterGray,
                                  const StaticRegions& statics) {
  const int top = statics.top;
  const int bottomEdge = statics.rows - statics.bottom;
  // Quarter size needs at least one column and four rows to be left.
  if (bottomEdge - top < 16 || earlierGray.cols < 4) return {};
  cv::Mat smallEarlier;
  cv::resize(earlierGray.rowRange(top, bottomEdge), smallEarlier, cv::Size(), 0.25, 0.25, cv::INTER_AREA);
  std::vector<std::pair<int, int>> columns;
  for (const auto& [first, end] : statics.movingColumns) {
    const int a = (first + 3) / 4;
    const int b = std::min(smallEarlier.cols, end / 4);
    if (b > a) columns.push_back({a, b});
  }

  std::vector<Scored> minima;
  for (int phase : {0, 2}) {
    cv::Mat smallLater;
    cv::resize(laterGray.rowRange(top + phase, bottomEdge), smallLater, cv::Size(), 0.25, 0.25, cv::INTER_AREA);
    const int rows = std::min(smallEarlier.rows, smallLater.rows);
    Content small = makeContent(smallEarlier.rowRange(0, rows), smallLater.rowRange(0, rows), 0, rows, columns);
    if (small.empty()) continue;
    const int last = small.rows - kMinOverlapRows / 4;
    const std::vector<Scored> scores = scoreRange(kernel, small, 1, last);
    for (std::size_t i = 0; i < scores.size(); ++i) {
      const double n = scores[i].norm;
      const bool leftOk = i == 0 || n <= scores[i - 1].norm;
      const bool rightOk = i + 1 == scores.size() || n <= scores[i + 1].norm;
      if (leftOk && rightOk && scores[i].texture >= kMinCoarseTexture) {
        Scored m = scores[i];
        m.offset = 4 * m.offset - phase;
        minima.push_back(m);
      }
    }
  }
  std::sort(minima.begin(), minima.end(), [](const Scored& a, const Scored& b) { return a.norm < b.norm; });
  std::vector<int> picked;
  for (const Scored& m : minima) {
    const bool distinct =
        std::none_of(picked.begin(), picked.end(), [&](int p) { return std::abs(p - m.offset) < 12; });
    if (distinct) picked.push_back(m.offset);
    if (static_cast<int>(picked.size()) == kCoarseCandidates) break;
  }
  return picked;
}

// The best valid offset of scores, and the lowest norm of any other offset (for the confidence).
struct Best {
  const Scored* best = nullptr;
  double second = kInfinity;
};

Best bestOf(const std::vector<Scored>& scores) {
  Best result;
  for (const Scored& s : scores) {
    if (s.texture < kMinTexture) continue;
    if (!result.best || s.norm < result.best->norm) {
      if (result.best) result.second = std::min(result.second, result.best->norm);
      result.best = &s;
    } else {
      result.second = std::min(result.second, s.norm);
    }
  }
  return result;
}

double confidenceOf(double best, double second) {
  if (!(second > 0) || second == kInfinity) return 1.0;
  return best / second;
}

}  // namespace

int chooseAmong(const std::vector<OffsetCandidate>& ties, double prediction) {
  if (ties.empty()) return 0;
  if (!(prediction > 0)) return ties.front().offset;
  const OffsetCandidate* chosen = &ties.front();
  for (const OffsetCandidate& t : ties) {
    if (std::abs(t.offset - prediction) < std::abs(chosen->offset - prediction)) chosen = &t;
  }
  return chosen->offset;
}

OffsetSearchResult searchOffset(const cv::Mat& earlierGray, const cv::Mat& laterGray, const StaticRegions& statics,
                                const OffsetSearchOptions& options) {
  OffsetSearchResult result;
  const int c = options.prediction;
  auto noMovement = [&](OffsetSearchResult::Outcome outcome) {
    result.outcome = outcome;
    result.offset = 0;
    result.confidence = 0;
    return result;
  };
  if (earlierGray.empty() || earlierGray.size() != laterGray.size()) {
    result.offset = std::max(0, c);
    return result;
  }
  if (statics.allStatic()) {
    if (options.log) core::Log::system("[rollagram] SAD: static frame (norm=0.00), offset=0");
    return noMovement(OffsetSearchResult::Outcome::staticFrame);
  }
  const Content content =
      makeContent(earlierGray, laterGray, statics.top, statics.rows - statics.bottom, statics.movingColumns);
  const int maxOffset = content.rows - kMinOverlapRows;
  if (content.empty() || maxOffset < kMinOffset) {
    result.offset = std::max(0, c);
    return result;
  }

  // In place: how different the moving parts are if nothing moved.
  const int staticBand = std::max(1, std::min(3 * content.rows / 4, content.rows - kMinOffset));
  result.staticNorm =
      static_cast<double>(sadAt(options.kernel, content, 0, staticBand)) / (double(staticBand) * content.width);
  if (result.staticNorm < 0.5) {
    if (options.log)
      core::Log::system(core::format("[rollagram] SAD: static frame (norm=%.2f), offset=0", result.staticNorm));
    return noMovement(OffsetSearchResult::Outcome::staticFrame);
  }

  std::vector<Scored> scores;
  int localOffset = 0;
  double localNorm = kInfinity;
  // In 64 bits: a prediction from a far-off tracked position can be any int.
  const int lo = static_cast<int>(std::max<std::int64_t>(kMinOffset, std::int64_t{c} - kLocalRadius));
  const int hi = static_cast<int>(std::min<std::int64_t>(maxOffset, std::int64_t{c} + kLocalRadius));
  if (c > 0 && lo <= hi && !options.skipLocal) {
    // Best and runner-up around the prediction. With one run of columns and one band height for the
    // whole window, the pruning kernel finds them without summing hopeless offsets to the end.
    struct {
      bool found = false;
      int offset = 0;
      std::int64_t sad = 0;
      double norm = kInfinity;
      double second = kInfinity;
    } local;
    const int band = std::min(3 * content.rows / 4, content.rows - hi);
    const bool oneBand = content.earlier.size() == 1 && band > 0;
    if (oneBand) {
      if (content.texture(band) >= kMinTexture) {
        const TwoLowestSads t = twoLowestSads(options.kernel, content.earlier[0], content.later[0], lo, hi, band);
        const double pixels = double(band) * content.width;
        local = {true, t.offset, t.best, double(t.best) / pixels,
                 t.second == std::numeric_limits<std::int64_t>::max() ? kInfinity : double(t.second) / pixels};
      }
    } else {
      scores = scoreRange(options.kernel, content, lo, hi, kLocalRadius * 2 + 1);
      const Best best = bestOf(scores);
      if (best.best) local = {true, best.best->offset, best.best->sad, best.best->norm, best.second};
    }
    if (local.found) {
      localOffset = local.offset;
      localNorm = local.norm;
      const double localConf = confidenceOf(local.norm, local.second);
      const bool inside = (localOffset != lo || lo == kMinOffset) && (localOffset != hi || hi == maxOffset);
      // A distinct, practically exact match next to the prediction is what the whole-range search
      // would choose too (any equal match elsewhere would be a tie, and ties go to the prediction).
      const bool exact = localNorm <= kTieAbsolute;
      const bool accept = (options.predictionTrusted || exact) && inside && localConf < 0.3 && localNorm <= 6.0 &&
                          1.15 * localNorm < result.staticNorm;
      if (options.log && (accept || !options.localOnly))
        core::Log::system(
            core::format("[rollagram] SAD local: offset=%d SAD=%ld conf=%.3f norm=%.1f (coord=%d range=[%d,%d])",
                         localOffset, static_cast<long>(local.sad), localConf, localNorm, c, lo, hi));
      if (accept) {
        result.outcome = OffsetSearchResult::Outcome::local;
        result.offset = localOffset;
        result.norm = localNorm;
        result.confidence = localConf;
        result.ties = {{localOffset, localNorm}};
        return result;
      }
    }
    if (options.localOnly) {
      OffsetSearchResult nothing;
      nothing.norm = localNorm;
      return nothing;
    }
    // A good match that was not distinct (repeated rows): every offset of the window may be a tie
    // the prediction has to choose from. A poor one: the whole-range search below covers the window,
    // and the local best's neighbourhood is enough to keep it among the candidates.
    if (oneBand && local.found) {
      const bool good = localNorm <= kMaxMatchNorm;
      scores = scoreRange(options.kernel, content, good ? lo : std::max(lo, localOffset - kRefineRadius),
                          good ? hi : std::min(hi, localOffset + kRefineRadius), kLocalRadius * 2 + 1);
    }
  }
  if (options.localOnly) {
    OffsetSearchResult nothing;
    nothing.norm = localNorm;
    return nothing;
  }

  // Over the whole range: coarse candidates, refined at full size.
  for (int candidate : coarseCandidates(options.kernel, earlierGray, laterGray, statics)) {
    const int lo = std::max(kMinOffset, candidate - kRefineRadius);
    const int hi = std::min(maxOffset, candidate + kRefineRadius);
    for (const Scored& s : scoreRange(options.kernel, content, lo, hi, kRefineRadius * 2 + 1)) {
      const bool known =
          std::any_of(scores.begin(), scores.end(), [&](const Scored& k) { return k.offset == s.offset; });
      if (!known) scores.push_back(s);
    }
  }
  std::sort(scores.begin(), scores.end(), [](const Scored& a, const Scored& b) { return a.offset < b.offset; });
  const Best overall = bestOf(scores);
  if (!overall.best) {
    // Featureless everywhere: the pixels cannot tell; keep the prediction.
    result.offset = std::max(0, c);
    return result;
  }

  // Offsets that explain the pair as well as the best: the best of each cluster of neighbours.
  const double tolerance = std::max(kTieAbsolute, kTieRelative * overall.best->norm);
  for (std::size_t i = 0; i < scores.size(); ++i) {
    const Scored& s = scores[i];
    if (s.texture < kMinTexture || s.norm > overall.best->norm + tolerance) continue;
    const bool leftOk = i == 0 || scores[i - 1].offset != s.offset - 1 || s.norm <= scores[i - 1].norm;
    const bool rightOk = i + 1 == scores.size() || scores[i + 1].offset != s.offset + 1 || s.norm < scores[i + 1].norm;
    if (leftOk && rightOk) result.ties.push_back({s.offset, s.norm});
  }
  const int chosen = chooseAmong(result.ties, c);
  const Scored* pick = overall.best;
  for (const Scored& s : scores) {
    if (s.offset == chosen) pick = &s;
  }
  double second = kInfinity;
  for (const Scored& s : scores) {
    if (&s != pick) second = std::min(second, s.norm);
  }

  // No movement explains the pair about as well as the best offset, and in place the frames
  // match well: the content stood still (a blinking caret, an animation).
  const bool inPlaceMatches = result.staticNorm <= kMaxMatchNorm || !(c > 0);
  if (inPlaceMatches && 1.15 * pick->norm >= result.staticNorm) {
    if (options.log)
      core::Log::system(core::format("[rollagram] SAD: near-static (staticNorm=%.2f vs best=%.2f), offset=0",
                                     result.staticNorm, pick->norm));
    result.ties.clear();
    return noMovement(OffsetSearchResult::Outcome::nearStatic);
  }
  // The content moved but no offset matches well: the shared rows are blank or changed. The
  // tracked distance is then the better guess.
  const bool goodMatch = pick->norm <= kMaxMatchNorm && pick->norm <= kMaxMatchShareOfStatic * result.staticNorm &&
                         pick->norm <= kMaxMatchShareOfTexture * pick->texture;
  if (!goodMatch && c > 0) {
    if (options.log)
      core::Log::system(
          core::format("[rollagram] SAD: no reliable match (best=%d/%.1f staticNorm=%.2f), keeping coord=%d",
                       pick->offset, pick->norm, result.staticNorm, c));
    result.ties.clear();
    result.offset = c;
    result.confidence = 1.0;
    return result;
  }
  result.outcome = OffsetSearchResult::Outcome::full;
  result.offset = pick->offset;
  result.norm = pick->norm;
  result.confidence = confidenceOf(pick->norm, second);
  if (options.log)
    core::Log::system(core::format(
        "[rollagram] SAD: offset=%d SAD=%ld conf=%.3f (coord=%d local=%d/%.1f wide=%d/%.1f %s)", result.offset,
        static_cast<long>(pick->sad), result.confidence, c, localOffset, localNorm == kInfinity ? 0.0 : localNorm,
        pick->offset, pick->norm, pick->offset == localOffset ? "local" : "WIDE"));
  return result;
}

}  // namespace rollagram::stitch
