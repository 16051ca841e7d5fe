#pragma once

#include <cstdint>
#include <opencv2/core/mat.hpp>
#include <vector>

#include "stitch/sad_kernel.h"
#include "stitch/static_regions.h"

namespace rollagram::stitch {

// One offset that explains the pair about as well as the best one.
struct OffsetCandidate {
  int offset = 0;
  double norm = 0;  // mean absolute gray difference per compared pixel

  bool operator==(const OffsetCandidate&) const = default;
};

struct OffsetSearchResult {
  enum class Outcome {
    unmeasurable,  // nothing to compare (no moving rows or columns to speak of)
    staticFrame,   // the moving parts are the same in place
    nearStatic,    // the best match is hardly better than no movement
    local,         // found around the prediction
    full,          // found by the search over the whole range
  };
  Outcome outcome = Outcome::unmeasurable;
  int offset = 0;
  double confidence = 1.0;  // best ÷ runner-up (smaller: more distinct); 0 for no movement
  double norm = 0;          // of the result; after a local-only search that found nothing, of the local best
  double staticNorm = 0;
  // Every offset whose match is as good as the best within noise, ascending; more than one means
  // the pixels alone cannot decide (repeated rows) and the caller may choose by a better prediction.
  std::vector<OffsetCandidate> ties;

  bool ambiguous() const { return ties.size() > 1; }
};

struct OffsetSearchOptions {
  int prediction = 0;              // predicted offset in pixels; ≤ 0 when unknown
  bool predictionTrusted = false;  // calibrated: a distinct match near it is accepted at once
  SadKernel kernel = SadKernel::fast;
  bool log = true;
  // Only the search around the prediction: a distinct, practically exact match there is returned
  // (outcome local); anything else returns outcome unmeasurable at once, without a line.
  bool localOnly = false;
  // Skip the search around the prediction (it was already tried on the same frames and matched
  // poorly); the prediction still breaks ties.
  bool skipLocal = false;
};

// Smallest overlap (rows of moving content) that an offset is still searched with.
inline constexpr int kMinOverlapRows = 50;
// Offsets below this are never searched: such a move is indistinguishable from jitter.
inline constexpr int kMinOffset = 10;

// Rows the content moved up between two gray frames of equal size, searched over every offset
// from kMinOffset to the moving rows less kMinOverlapRows, with the static parts left out of every
// comparison. Safe to call from any number of threads.
OffsetSearchResult searchOffset(const cv::Mat& earlierGray, const cv::Mat& laterGray, const StaticRegions& statics,
                                const OffsetSearchOptions& options);

// Among tied offsets, the one closest to the prediction (the smallest offset when there is none).
int chooseAmong(const std::vector<OffsetCandidate>& ties, double prediction);

}  // namespace rollagram::stitch
