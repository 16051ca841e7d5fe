#include "stitch/pair_measurement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "core/log.h"
#include "stitch/image_matrix.h"
#include "stitch/offset_search.h"
#include "stitch/row_evidence.h"
#include "stitch/thresholds.h"

namespace rollagram::stitch {

namespace {

using namespace thresholds;

bool rowBlank(const std::uint32_t* px, const ColumnRuns& columns) {
  if (columns.empty()) return true;
  const std::uint32_t first = px[columns.front().first];
  for (const auto& [a, b] : columns) {
    for (int x = a; x < b; ++x) {
      if (px[x] != first) return false;
    }
  }
  return true;
}

// Share of the frame's rows showing anything but background that are identical in place: content
// rows by their segment rows, the static rows outside them (identical by how they were found)
// unless blank.
double stillShare(const RowEvidence& evidence, const PreparedFrame& later, const StaticRegions& regions) {
  auto [shown, identical] = evidence.rowsInPlace();
  const ColumnRuns columns = columnsOutside(regions.indicatorColumns, regions.cols);
  for (int r = 0; r < later.bgra.rows; ++r) {
    if (r >= regions.top && r < regions.rows - regions.bottom) continue;
    if (rowBlank(later.bgra.ptr<std::uint32_t>(r), columns)) continue;
    ++shown;
    ++identical;
  }
  if (shown == 0) return 1.0;  // nothing but background, identical or not: nothing moved that shows
  return double(identical) / shown;
}

PairMeasurement unverified() { return {}; }

// Whether `best` is the one offset at which every compared segment row agrees, edges included:
// every offset in reach compared, not only the ones the vote put forward. For content that moves
// pixel for pixel a single disagreeing row rules an offset out.
bool isTheOnlyFit(const RowEvidence& evidence, const ExactScore& best, int maxOffset) {
  const ExactScore strict = evidence.score(best.offset, /*excuseEdges=*/false);
  if (strict.coverage < 1.0) return false;
  for (int o = -maxOffset; o <= maxOffset; ++o) {
    if (o == best.offset) continue;
    const ExactScore e = evidence.score(o, /*excuseEdges=*/false);
    if (e.matched >= kMinExactSegments && e.coverage >= 1.0) return false;
  }
  return true;
}

PairMeasurement still(PairMeasurement::Evidence evidence) { return {PairMeasurement::Kind::still, evidence, 0, 0.0}; }

// Redrawn content: the best offset by differences, judged against its rivals, against standing
// still, and by each half of the overlap on its own.
PairMeasurement bySad(const PreparedFrame& earlier, const PreparedFrame& later, const StaticRegions& regions,
                      int prediction, bool downwards, bool log) {
  thread_local cv::Mat grayEarlier, grayLater;
  grayMatrixInto(earlier.image, grayEarlier);
  grayMatrixInto(later.image, grayLater);
  // Content that moved down is content that moved up from the later frame to the earlier one.
  const SadSearchResult r = downwards ? searchBySad(grayLater, grayEarlier, regions, -prediction)
                                      : searchBySad(grayEarlier, grayLater, regions, prediction);
  if (!r.searched) return unverified();
  if (r.staticNorm < kMaxSadRivalShare * r.norm) {
    if (log)
      core::Log::system(core::format("[rollagram] SAD: no movement (static=%.2f, best offset %d at %.2f)", r.staticNorm,
                                     downwards ? -r.offset : r.offset, r.norm));
    return still(PairMeasurement::Evidence::differences);
  }
  const bool distinct = r.rivalNorm > 0 && r.norm < kMaxSadRivalShare * r.rivalNorm;
  const bool beatsStandingStill = r.staticNorm > 0 && r.norm < kMaxSadRivalShare * r.staticNorm;
  if (distinct && beatsStandingStill && r.halvesAgree) {
    const int offset = downwards ? -r.offset : r.offset;
    const double confidence = r.norm / std::min(r.rivalNorm, r.staticNorm);
    if (log)
      core::Log::system(core::format("[rollagram] SAD: offset=%d norm=%.2f rival=%.2f static=%.2f (coord=%d)", offset,
                                     r.norm, r.rivalNorm, r.staticNorm, prediction));
    return {PairMeasurement::Kind::moved, PairMeasurement::Evidence::differences, offset, confidence};
  }
  if (log)
    core::Log::system(
        core::format("[rollagram] SAD: no proof (best=%d norm=%.2f rival=%.2f static=%.2f halves %s, coord=%d)",
                     downwards ? -r.offset : r.offset, r.norm, r.rivalNorm, r.staticNorm,
                     r.halvesAgree ? "agree" : "differ", prediction));
  return unverified();
}

}  // namespace

PreparedFrame::PreparedFrame(const QImage& source, const StaticRegions& regions, const ColumnRuns& segments)
    : image(premultipliedArgb(source)), bgra(bgraView(image)), signatures(bgra, regions, segments) {}

PairMeasurement measurePair(const PreparedFrame& earlier, const PreparedFrame& later, const StaticRegions& regions,
                            const ColumnRuns& segments, int prediction, bool log) {
  if (earlier.bgra.empty() || earlier.bgra.size() != later.bgra.size() || earlier.bgra.rows != regions.rows ||
      earlier.bgra.cols != regions.cols)
    return unverified();
  if (regions.allStatic()) {
    if (log) core::Log::system("[rollagram] pair: no movement (identical frames)");
    return still(PairMeasurement::Evidence::identicalRows);
  }
  const RowSignatures& a = earlier.signatures;
  const RowSignatures& b = later.signatures;
  const int maxOffset = regions.contentRows() - kMinOverlapRows;
  // A hint from a far-off tracked position can be any int; no frame is that tall.
  prediction = std::clamp(prediction, -regions.rows, regions.rows);

  const RowEvidence evidence(a, b);
  const ExactVerdict exact = judgeIdenticalRows(evidence, maxOffset, prediction);
  const ExactScore& best = exact.best;
  if (exact.kind == ExactVerdict::Kind::proven && best.offset != 0) {
    if (log)
      core::Log::system(core::format(
          "[rollagram] pair: offset=%d by identical rows (coverage=%.2f, %d segment rows on %d rows, rival=%.2f)",
          best.offset, best.coverage, best.matched, best.rows, exact.confidence));
    return {PairMeasurement::Kind::moved, PairMeasurement::Evidence::identicalRows, best.offset, exact.confidence};
  }
  if (exact.kind == ExactVerdict::Kind::proven) {
    if (log)
      core::Log::system(core::format("[rollagram] pair: no movement (%.0f%% of the content identical in place)",
                                     100 * best.coverage));
    return still(PairMeasurement::Evidence::identicalRows);
  }
  if (exact.kind == ExactVerdict::Kind::ambiguous) {
    if (log)
      core::Log::system(core::format(
          "[rollagram] pair: unverified (the content repeats: offset %d and others explain it alike)", best.offset));
    return unverified();
  }

  {
    // Standing still shows over the whole frame: a typed prompt line or a caret is a small part of
    // it, however much of the content rows it makes up (when nothing scrolled, the content rows are
    // just the rows that changed).
    const double share = stillShare(evidence, later, regions);
    const StaticRegions whole = StaticRegions::none(regions.rows, regions.cols);
    if (share >= kMinExactCoverage && best.coverage <= kMaxRivalShare * share &&
        hasUniqueContent(RowSignatures(later.bgra, whole, segmentsOf(whole)))) {
      if (log)
        core::Log::system(
            core::format("[rollagram] pair: no movement (%.0f%% of rows identical in place)", 100 * share));
      return still(PairMeasurement::Evidence::identicalRows);
    }
  }

  if (best.coverage >= kMinExactCoverage) {
    // Rows repeat exactly somewhere: the content moves pixel for pixel, and only identical rows
    // can prove where. Without rows found once, one offset still proves itself when every row it
    // compares agrees and no other offset comes close: rows that each repeat, in an order found
    // once (a table under a heading).
    if (best.offset != 0 && best.coverage >= 1.0 && isTheOnlyFit(evidence, best, maxOffset)) {
      if (log)
        core::Log::system(core::format(
            "[rollagram] pair: offset=%d by identical rows in an order found once (%d segment rows on %d rows)",
            best.offset, best.matched, best.rows));
      return {PairMeasurement::Kind::moved, PairMeasurement::Evidence::identicalRows, best.offset, 1.0};
    }
    if (log)
      core::Log::system(
          core::format("[rollagram] pair: unverified (rows repeat exactly at %d, coverage=%.2f, but "
                       "do not single it out)",
                       best.offset, best.coverage));
    return unverified();
  }
  // No row repeats exactly anywhere: content redrawn as it moves. Differences are the evidence.
  const PairMeasurement sad = bySad(earlier, later, regions, prediction, prediction < 0, log);
  if (sad.kind == PairMeasurement::Kind::moved) {
    // Redrawn content repeats (next to) no row exactly at its offset. Where rows found once do
    // repeat exactly at the offset the differences chose, the content there moves pixel for pixel,
    // and the rows that disagree at it are other content (lines alike but for a word or a digit).
    const ExactScore there = evidence.score(sad.offset);
    const int disagreeing = there.considered - there.matched;
    if (there.unique >= kMinExactSegments && disagreeing >= kMinExactSegments) {
      if (log)
        core::Log::system(core::format(
            "[rollagram] pair: unverified (offset %d by differences, but %d segment rows repeat exactly there and "
            "%d differ)",
            sad.offset, there.unique, disagreeing));
      return unverified();
    }
  }
  if (sad.verified()) return sad;
  if (log)
    core::Log::system(core::format("[rollagram] pair: unverified (best identical-row offset=%d coverage=%.2f)",
                                   best.offset, best.coverage));
  return sad;
}

PairMeasurement measureImagePair(const QImage& earlier, const QImage& later, int prediction, bool log) {
  const QImage a = premultipliedArgb(earlier);
  const QImage b = premultipliedArgb(later);
  if (a.isNull() || a.size() != b.size()) return unverified();
  const StaticRegions regions = detectStaticRegions({bgraView(a), bgraView(b)});
  if (regions.allStatic()) {
    // Identical frames, unless the content repeats itself: then a move by whole repeats would look
    // just the same.
    const StaticRegions whole = StaticRegions::none(a.height(), a.width());
    if (!hasUniqueContent(RowSignatures(bgraView(b), whole, segmentsOf(whole)))) {
      if (log) core::Log::system("[rollagram] pair: unverified (identical frames without content found only once)");
      return unverified();
    }
  }
  const ColumnRuns segments = segmentsOf(regions);
  return measurePair(PreparedFrame(a, regions, segments), PreparedFrame(b, regions, segments), regions, segments,
                     prediction, log);
}

}  // namespace rollagram::stitch
