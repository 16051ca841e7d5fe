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
  // by occurring in the earlier frame, most votes first.
  std::vector<int> candidates(int maxOffset) const;
  // With `excuseEdges`, segment rows that disagree near the top and bottom of the content rows do
  // not count (see thresholds::kEdgeDivisor).
  ExactScore score(int offset, bool excuseEdges = true) const;
  // Content rows that show anything but background, and how many of them are identical in place.
  std::pair<int, int> rowsInPlace() const;

 private:
  class Index;
  bool background(std::size_t i, bool earlier) const;

  const RowSignatures& earlier_;
  const RowSignatures& later_;
  std::unique_ptr<Index> index_;
  std::vector<int> earlierCounts_;  // per segment row: how often the earlier frame shows it
  std::vector<int> laterCounts_;    // the same for the later frame's segment rows (0: not at all)
};

ExactVerdict judgeIdenticalRows(const RowEvidence& evidence, int maxOffset, int prediction);

// True when at least thresholds::kMinExactSegments of the frame's segment rows occur in it only
// once: content that could show where it is. Blank frames and frames of rows all alike cannot.
bool hasUniqueContent(const RowSignatures& signatures);

}  // namespace rollagram::stitch
