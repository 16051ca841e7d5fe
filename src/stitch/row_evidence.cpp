#include "stitch/row_evidence.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>

#include "stitch/thresholds.h"

namespace rollagram::stitch {

using namespace thresholds;

// Every (segment, hash) of the earlier frame's segment rows with the rows it occurs on: open
// addressing, one 16-byte slot per distinct segment row heading the list of its entries (entry e
// is row e / segments, segment e % segments). Built once per pair; everything after reads it.
class RowEvidence::Index {
 public:
  static constexpr std::int32_t kNone = -1;

  explicit Index(const RowSignatures& sig) : segments_(sig.segments()) {
    // Pairs come one after another on the same threads: the tables of the last one are reused
    // rather than allocated and faulted in again.
    if (!spare().empty()) {
      tables_ = std::move(spare().back());
      spare().pop_back();
    }
    const std::size_t entries = std::size_t(sig.rows()) * std::size_t(segments_);
    // At most three quarters full even if every segment row were different.
    std::size_t size = 16;
    while (size * 3 < entries * 4) size *= 2;
    mask_ = size - 1;
    tables_.slots.assign(size, Slot{});
    tables_.next.resize(entries);
    tables_.countAt.resize(entries);
    tables_.slotOf.resize(entries);
    for (std::size_t e = 0; e < entries; ++e) {
      const int s = int(e % std::size_t(segments_));
      const std::uint32_t k = key(s, sig.row(int(e / std::size_t(segments_)))[s]);
      const std::size_t slot = find(k);
      Slot& entry = tables_.slots[slot];
      entry.key = k;
      tables_.next[e] = entry.head;
      // The count of a segment row is kept with its newest entry, the head of its list.
      tables_.countAt[e] = entry.head == kNone ? 1 : tables_.countAt[std::size_t(entry.head)] + 1;
      entry.head = std::int32_t(e);
      tables_.slotOf[e] = std::int32_t(slot);
    }
  }
  ~Index() { spare().push_back(std::move(tables_)); }
  Index(const Index&) = delete;
  Index& operator=(const Index&) = delete;

  // How often the indexed frame shows its own entry e.
  int countOfEntry(std::size_t e) const { return count(tables_.slotOf[e]); }
  // The slot of a segment row of another frame, or kNone.
  std::int32_t slotOf(int segment, std::uint32_t hash) const {
    const std::size_t slot = find(key(segment, hash));
    return tables_.slots[slot].head == kNone ? kNone : std::int32_t(slot);
  }
  int count(std::int32_t slot) const {
    return slot == kNone ? 0 : tables_.countAt[std::size_t(tables_.slots[std::size_t(slot)].head)];
  }

  template <typename Visit>
  void forEachRow(std::int32_t slot, const Visit& visit) const {
    for (std::int32_t e = tables_.slots[std::size_t(slot)].head; e != kNone; e = tables_.next[std::size_t(e)])
      visit(e / segments_);
  }

 private:
  // Eight bytes a slot, so that the table of a large frame stays in the cache.
  struct Slot {
    std::uint32_t key = 0;
    std::int32_t head = kNone;
  };
  struct Tables {
    std::vector<Slot> slots;
    std::vector<std::int32_t> next;
    std::vector<std::int32_t> countAt;
    std::vector<std::int32_t> slotOf;
  };

  static std::vector<Tables>& spare() {
    thread_local std::vector<Tables> tables;
    return tables;
  }

  // The segment is mixed into the row's hash: the same pixels in another segment are another key.
  static std::uint32_t key(int segment, std::uint32_t hash) {
    return hash ^ (std::uint32_t(segment + 1) * 0x9E3779B1u);
  }

  std::size_t find(std::uint32_t k) const {
    std::size_t slot = std::size_t((std::uint64_t(k) * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    while (tables_.slots[slot].head != kNone && tables_.slots[slot].key != k) slot = (slot + 1) & mask_;
    return slot;
  }

  int segments_ = 0;
  std::size_t mask_ = 0;
  Tables tables_;
};

bool ExactScore::proves() const {
  return evidence() >= kMinExactSegments && rows >= kMinExactRows && coverage >= kMinExactCoverage;
}

RowEvidence::RowEvidence(const RowSignatures& earlier, const RowSignatures& later)
    : earlier_(earlier), later_(later), index_(std::make_unique<Index>(earlier)) {
  const int segments = later.segments();
  earlierInfo_.resize(std::size_t(earlier.rows()) * std::size_t(segments));
  for (std::size_t e = 0; e < earlierInfo_.size(); ++e)
    earlierInfo_[e] = index_->countOfEntry(e) > kMaxRepeats ? kBackground : 0;
  laterCounts_.resize(std::size_t(later.rows()) * std::size_t(segments));
  laterSlots_.resize(laterCounts_.size());
  laterInfo_.resize(laterCounts_.size());
  laterRowShown_.assign(std::size_t(later.rows()), 0);
  laterRowUnique_.assign(std::size_t(later.rows()), 0);
  for (int r = 0; r < later.rows(); ++r) {
    const std::uint32_t* row = later.row(r);
    for (int s = 0; s < segments; ++s) {
      const std::size_t e = std::size_t(r) * segments + s;
      laterSlots_[e] = index_->slotOf(s, row[s]);
      const int count = index_->count(laterSlots_[e]);
      laterCounts_[e] = count;
      laterInfo_[e] = std::uint8_t((count > kMaxRepeats ? kBackground : 0) | (count == 1 ? kUnique : 0));
      laterRowShown_[std::size_t(r)] += count <= kMaxRepeats;
      laterRowUnique_[std::size_t(r)] += count == 1;
    }
  }
}

RowEvidence::~RowEvidence() = default;

std::vector<std::pair<int, float>> RowEvidence::candidates(int maxOffset) const {
  std::vector<float> votes(std::size_t(2 * maxOffset + 1), 0.0f);
  const int segments = later_.segments();
  for (int r = 0; r < later_.rows(); ++r) {
    for (int s = 0; s < segments; ++s) {
      const std::size_t e = std::size_t(r) * segments + s;
      const int count = laterCounts_[e];
      if (count == 0 || count > kMaxRepeats) continue;
      // A segment row found k times gives each of its offsets 1/k.
      index_->forEachRow(laterSlots_[e], [&](int earlierRow) {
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
  std::vector<std::pair<int, float>> result;
  for (std::size_t i = 0; i < wanted && votes[std::size_t(order[i])] > 0; ++i)
    result.push_back({order[i] - maxOffset, votes[std::size_t(order[i])]});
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
  const std::size_t rowBytes = std::size_t(segments) * sizeof(std::uint32_t);
  for (int r = std::max(0, -offset); r < std::min(rows, rows - offset); ++r) {
    const std::uint32_t* a = earlier_.row(r + offset);
    const std::uint32_t* b = later_.row(r);
    if (std::memcmp(a, b, rowBytes) == 0) {
      // The whole row agrees (the usual case at the right offset): its counts are known.
      const int shown = laterRowShown_[std::size_t(r)];
      e.considered += shown;
      e.matched += shown;
      e.unique += laterRowUnique_[std::size_t(r)];
      e.rows += shown > 0;
      continue;
    }
    const std::uint8_t* ia = earlierInfo_.data() + std::size_t(r + offset) * segments;
    const std::uint8_t* ib = laterInfo_.data() + std::size_t(r) * segments;
    const bool edgeRow = excuseEdges && (atEdge(r) || atEdge(r + offset));
    bool rowMatched = false;
    for (int s = 0; s < segments; ++s) {
      if (ia[s] & ib[s] & kBackground) continue;
      if (a[s] == b[s]) {
        ++e.considered;
        ++e.matched;
        e.unique += (ib[s] & kUnique) != 0;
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
      any |= !(earlierInfo_[i + s] & laterInfo_[i + s] & kBackground);
      same &= earlier_.row(r)[s] == later_.row(r)[s];
    }
    shown += any;
    identical += any && same;
  }
  return {shown, identical};
}

ExactVerdict judgeIdenticalRows(const RowEvidence& evidence, int maxOffset, int prediction) {
  ExactVerdict verdict;
  std::vector<std::pair<int, float>> candidates =
      maxOffset >= 1 ? evidence.candidates(maxOffset) : std::vector<std::pair<int, float>>{};
  // Standing still competes with every movement; the prediction is looked at too.
  const float always = std::numeric_limits<float>::infinity();
  candidates.push_back({0, always});
  if (prediction != 0 && std::abs(prediction) <= maxOffset) candidates.push_back({prediction, always});
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<ExactScore> scores;
  int bestEvidence = 0;
  for (const auto& [offset, votes] : candidates) {
    if (std::any_of(scores.begin(), scores.end(), [&](const ExactScore& e) { return e.offset == offset; })) continue;
    // Every row found once votes for its offset: an offset with fewer votes than half the best
    // evidence so far cannot come close to it.
    if (votes < kMaxRivalShare * bestEvidence) continue;
    scores.push_back(evidence.score(offset));
    if (scores.back().proves()) bestEvidence = std::max(bestEvidence, scores.back().evidence());
  }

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
