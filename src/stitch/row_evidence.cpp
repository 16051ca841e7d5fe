#include "stitch/row_evidence.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "stitch/thresholds.h"

namespace rollagram::stitch {

using namespace thresholds;

// Every (segment, hash) of a frame's segment rows with the rows it occurs on: open addressing,
// each slot heading a list of rows.
class RowEvidence::Index {
 public:
  explicit Index(const RowSignatures& sig) {
    const std::size_t entries = std::size_t(sig.rows()) * std::size_t(sig.segments());
    std::size_t size = 16;
    while (size < 2 * entries) size *= 2;
    mask_ = size - 1;
    keys_.assign(size, 0);
    heads_.assign(size, -1);
    counts_.assign(size, 0);
    next_.reserve(entries);
    rows_.reserve(entries);
    for (int r = 0; r < sig.rows(); ++r) {
      const std::uint32_t* row = sig.row(r);
      for (int s = 0; s < sig.segments(); ++s) {
        const std::size_t slot = find(key(s, row[s]));
        keys_[slot] = key(s, row[s]);
        next_.push_back(heads_[slot]);
        rows_.push_back(r);
        heads_[slot] = std::int32_t(rows_.size() - 1);
        ++counts_[slot];
      }
    }
  }

  int count(int segment, std::uint32_t hash) const {
    const std::size_t slot = find(key(segment, hash));
    return heads_[slot] < 0 ? 0 : counts_[slot];
  }

  template <typename Visit>
  void forEach(int segment, std::uint32_t hash, const Visit& visit) const {
    const std::size_t slot = find(key(segment, hash));
    for (std::int32_t i = heads_[slot]; i >= 0; i = next_[std::size_t(i)]) visit(rows_[std::size_t(i)]);
  }

 private:
  static std::uint64_t key(int segment, std::uint32_t hash) { return (std::uint64_t(segment) + 1) << 32 | hash; }

  std::size_t find(std::uint64_t k) const {
    std::size_t slot = std::size_t((k * 0x9E3779B97F4A7C15ull) >> 20) & mask_;
    while (heads_[slot] >= 0 && keys_[slot] != k) slot = (slot + 1) & mask_;
    return slot;
  }

  std::size_t mask_ = 0;
  std::vector<std::uint64_t> keys_;
  std::vector<std::int32_t> heads_;
  std::vector<std::int32_t> counts_;
  std::vector<std::int32_t> next_;
  std::vector<std::int32_t> rows_;
};

bool ExactScore::proves() const {
  return evidence() >= kMinExactSegments && rows >= kMinExactRows && coverage >= kMinExactCoverage;
}

RowEvidence::RowEvidence(const RowSignatures& earlier, const RowSignatures& later)
    : earlier_(earlier), later_(later), index_(std::make_unique<Index>(earlier)) {
  const int segments = later.segments();
  earlierCounts_.resize(std::size_t(earlier.rows()) * std::size_t(segments));
  laterCounts_.resize(std::size_t(later.rows()) * std::size_t(segments));
  for (int r = 0; r < earlier.rows(); ++r) {
    for (int s = 0; s < segments; ++s)
      earlierCounts_[std::size_t(r) * segments + s] = index_->count(s, earlier.row(r)[s]);
  }
  for (int r = 0; r < later.rows(); ++r) {
    for (int s = 0; s < segments; ++s) laterCounts_[std::size_t(r) * segments + s] = index_->count(s, later.row(r)[s]);
  }
}

RowEvidence::~RowEvidence() = default;

bool RowEvidence::background(std::size_t i, bool earlier) const {
  return (earlier ? earlierCounts_ : laterCounts_)[i] > kMaxRepeats;
}

std::vector<int> RowEvidence::candidates(int maxOffset) const {
  std::vector<float> votes(std::size_t(2 * maxOffset + 1), 0.0f);
  const int segments = later_.segments();
  for (int r = 0; r < later_.rows(); ++r) {
    const std::uint32_t* row = later_.row(r);
    for (int s = 0; s < segments; ++s) {
      const int count = laterCounts_[std::size_t(r) * segments + s];
      if (count == 0 || count > kMaxRepeats) continue;
      // A segment row found k times gives each of its offsets 1/k.
      index_->forEach(s, row[s], [&](int earlierRow) {
        const int o = earlierRow - r;
        if (o != 0 && std::abs(o) <= maxOffset) votes[std::size_t(o + maxOffset)] += 1.0f / float(count);
      });
    }
  }
  std::vector<int> order(votes.size());
  std::iota(order.begin(), order.end(), 0);
  const auto wanted = std::min<std::size_t>(kVoteCandidates, order.size());
  std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(wanted), order.end(),
                    [&](int a, int b) { return votes[std::size_t(a)] > votes[std::size_t(b)]; });
  std::vector<int> result;
  for (std::size_t i = 0; i < wanted && votes[std::size_t(order[i])] > 0; ++i) result.push_back(order[i] - maxOffset);
  return result;
}

ExactScore RowEvidence::score(int offset, bool excuseEdges) const {
  ExactScore e;
  e.offset = offset;
  const int rows = later_.rows();
  const int segments = later_.segments();
  // Rows at the edges of the content area may be covered by something drawn over the content in
  // place: a header's shadow, a fading edge, shading a toolkit draws for a moment after a scroll.
  // There a segment row that disagrees is no evidence against the offset (one that agrees still
  // counts for it).
  const int edge = std::max(kMinEdgeRows, rows / kEdgeDivisor);
  auto atEdge = [&](int row) { return row < edge || row >= rows - edge; };
  for (int r = std::max(0, -offset); r < std::min(rows, rows - offset); ++r) {
    const std::uint32_t* a = earlier_.row(r + offset);
    const std::uint32_t* b = later_.row(r);
    const std::size_t ia = std::size_t(r + offset) * segments;
    const std::size_t ib = std::size_t(r) * segments;
    const bool edgeRow = excuseEdges && (atEdge(r) || atEdge(r + offset));
    bool rowMatched = false;
    for (int s = 0; s < segments; ++s) {
      if (background(ia + s, true) && background(ib + s, false)) continue;
      if (a[s] == b[s]) {
        ++e.considered;
        ++e.matched;
        e.unique += laterCounts_[ib + s] == 1;
        rowMatched = true;
      } else if (!edgeRow) {
        ++e.considered;
      }
    }
    e.rows += rowMatched;
  }
  e.coverage = e.considered > 0 ? double(e.matched) / e.considered : 0.0;
  return e;
}

std::pair<int, int> RowEvidence::rowsInPlace() const {
  int shown = 0, identical = 0;
  const int segments = later_.segments();
  for (int r = 0; r < std::min(earlier_.rows(), later_.rows()); ++r) {
    const std::size_t i = std::size_t(r) * segments;
    bool any = false, same = true;
    for (int s = 0; s < segments; ++s) {
      any |= !(background(i + s, true) && background(i + s, false));
      same &= earlier_.row(r)[s] == later_.row(r)[s];
    }
    shown += any;
    identical += any && same;
  }
  return {shown, identical};
}

ExactVerdict judgeIdenticalRows(const RowEvidence& evidence, int maxOffset, int prediction) {
  ExactVerdict verdict;
  std::vector<int> candidates = maxOffset >= 1 ? evidence.candidates(maxOffset) : std::vector<int>{};
  if (prediction != 0 && std::abs(prediction) <= maxOffset) candidates.push_back(prediction);
  candidates.push_back(0);  // standing still competes with every movement
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  std::vector<ExactScore> scores;
  for (int o : candidates) scores.push_back(evidence.score(o));

  // Of the proving offsets that explain their overlap about as completely as any, the one with the
  // most net evidence. Another explains the pair as well when it is as complete and has at least
  // half that much, or has more however incomplete it is (the chosen one may be a small
  // coincidence): then nothing is proven.
  double mostComplete = -1;
  for (const ExactScore& e : scores) {
    if (e.proves()) mostComplete = std::max(mostComplete, e.coverage);
  }
  if (mostComplete < 0) {
    for (const ExactScore& e : scores) {
      // The most consistent, for the record and for where to look next.
      if (e.matched >= kMinExactSegments && e.coverage > verdict.best.coverage) verdict.best = e;
    }
    return verdict;
  }
  auto complete = [&](const ExactScore& e) { return e.proves() && e.coverage >= mostComplete - kCoverageTolerance; };
  for (const ExactScore& e : scores) {
    if (complete(e) && (!complete(verdict.best) || e.evidence() > verdict.best.evidence())) verdict.best = e;
  }
  for (const ExactScore& e : scores) {
    if (e.offset == verdict.best.offset || !e.proves()) continue;
    if ((complete(e) && e.evidence() >= kMaxRivalShare * verdict.best.evidence()) ||
        e.evidence() > verdict.best.evidence()) {
      verdict.kind = ExactVerdict::Kind::ambiguous;
      return verdict;
    }
  }
  double rival = 0;
  for (const ExactScore& e : scores) {
    if (e.offset != verdict.best.offset && e.matched >= kMinExactSegments) rival = std::max(rival, e.coverage);
  }
  verdict.kind = ExactVerdict::Kind::proven;
  verdict.confidence = rival / verdict.best.coverage;
  return verdict;
}

bool hasUniqueContent(const RowSignatures& signatures) {
  const RowEvidence self(signatures, signatures);
  return self.score(0).unique >= kMinExactSegments;
}

}  // namespace rollagram::stitch
