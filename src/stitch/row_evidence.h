#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "stitch/row_signatures.h"

namespace rollagram::stitch {

// How well one offset explains a pair of frames by identical segment rows over their overlap.
struct ExactScore {
  int offset = 0;
  int matched = 0;     // segment rows equal at the offset
  int unique = 0;      // of those, segment rows the earlier frame shows only once
  int considered = 0;  // segment rows compared (not background on both sides)
  int rows = 0;        // pixel rows with at least one equal segment row
  double coverage = 0;

  // Rows found once that agree, less every compared segment row that disagrees.
  int evidence() const { return unique - (considered - matched); }
  // Rows found once can match at one offset only: when enough of them agree, outnumbering all that
  // disagree, they single this offset out. Rows that repeat (a table's rows, ruled lines,
  // background) fit every offset their repeats allow and never prove one.
  bool proves() const;
};

// What identical rows prove about a pair: the one offset (0: standing still) that rows found once
// single out, or that they single out more than one (content that contradicts itself), or nothing.
struct ExactVerdict {
  enum class Kind { none, proven, ambiguous } kind = Kind::none;
  ExactScore best;          // the proven offset, or the most consistent one
  double confidence = 1.0;  // the best rival's coverage ÷ the proven one's
};

// The segment rows of two frames (signed under the same regions), indexed for comparing them at
// any offset. Segment rows that occur more than thresholds::kMaxRepeats times in the earlier frame
// are background: two of them side by side say nothing, for or against.
class RowEvidence {
 public:
  RowEvidence(const RowSignatures& earlier, const RowSignatures& later);
  ~RowEvidence();
  RowEvidence(const RowEvidence&) = delete;
  RowEvidence& operator=(const RowEvidence&) = delete;

  // Offsets in [−maxOffset, maxOffset] (0 excluded) that the later frame's segment rows put forward
  // by occurring in the earlier frame, with their votes, most votes first. A segment row found k
  // times gives each of its offsets 1/k: an offset has at least as many votes as rows found once
  // that agree at it.
  std::vector<std::pair<int, float>> candidates(int maxOffset) const;
  // With `excuseEdges`, segment rows that disagree near the top and bottom of the content rows do
  // not count (see thresholds::kEdgeDivisor).
  ExactScore score(int offset, bool excuseEdges = true) const;
  // Content rows that show anything but background, and how many of them are identical in place.
  std::pair<int, int> rowsInPlace() const;

 private:
  class Index;
  static constexpr std::uint8_t kBackground = 1;
  static constexpr std::uint8_t kUnique = 2;

  const RowSignatures& earlier_;
  const RowSignatures& later_;
  std::unique_ptr<Index> index_;
  // Per segment row of each frame: background (found more than kMaxRepeats times in the earlier
  // frame), and for the later frame also found there just once.
  std::vector<std::uint8_t> earlierInfo_;
  std::vector<std::uint8_t> laterInfo_;
  std::vector<int> laterCounts_;  // how often the earlier frame shows each later segment row
  std::vector<std::int32_t> laterSlots_;
  std::vector<int> laterRowShown_;   // per later row: segment rows that are not background
  std::vector<int> laterRowUnique_;  // per later row: segment rows found once in the earlier frame
};

ExactVerdict judgeIdenticalRows(const RowEvidence& evidence, int maxOffset, int prediction);

// True when at least thresholds::kMinExactSegments of the frame's segment rows occur in it only
// once: content that could show where it is. Blank frames and frames of rows all alike cannot.
bool hasUniqueContent(const RowSignatures& signatures);

}  // namespace rollagram::stitch
