#include "stitch/full_reach_measurement.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "stitch/image_matrix.h"
#include "stitch/offset_search.h"
#include "stitch/parallel_for.h"
#include "stitch/prediction_calibrator.h"
#include "stitch/static_regions.h"
#include "stitch/stitch_steps.h"

namespace rollagram::stitch {

namespace {

struct PairResult {
  double prediction = 0;  // tracked distance in pixels
  double offset = 0;
  double confidence = 1.0;
  bool fromTable = false;
  bool decided = true;  // false: ambiguous or unmeasurable, worth a second look once calibrated
};

double trackedPixels(const CapturedFrame& earlier, const CapturedFrame& later, double scale) {
  double points = std::fabs(later.scrollY - earlier.scrollY);
  if (points == 0) points = later.injectedDelta;
  const double pixels = points * scale;
  // Far beyond any canvas; bounded so that sums of such steps stay finite.
  constexpr double kFarPixels = 1e9;
  return std::isfinite(pixels) ? std::clamp(pixels, -kFarPixels, kFarPixels) : 0;
}

}  // namespace

FullReachMeasurement measureFramesFullReach(const std::vector<CapturedFrame>& frames, const DeltaCache& premeasured,
                                            double scale, unsigned maxThreads) {
  FullReachMeasurement result;
  if (frames.empty()) return result;
  const std::size_t n = frames.size();

  auto tableEntry = [&](std::size_t i) -> const DeltaEntry* {
    const auto entry = premeasured.find(frames[i].timestamp);
    if (entry == premeasured.end() || entry->second.prevTimestamp != frames[i - 1].timestamp) return nullptr;
    return &entry->second;
  };
  bool everyPairInTable = true;
  for (std::size_t i = 1; i < n && everyPairInTable; ++i) everyPairInTable = tableEntry(i) != nullptr;

  std::vector<cv::Mat> grays(n);
  StaticRegions statics;
  bool sameSize = true;
  if (everyPairInTable) {
    // Nothing to measure: only the footer matters, for the joins.
    std::vector<QImage> images(n);
    std::vector<cv::Mat> views(n);
    for (std::size_t i = 0; i < n; ++i) {
      images[i] = premultipliedArgb(frames[i].image);
      views[i] = bgraView(images[i]);
    }
    result.footerRows = detectStaticFooter(views);
  } else {
    parallelFor(n, maxThreads, [&](std::size_t i) { grays[i] = grayMatrix(frames[i].image); });
    sameSize = !grays[0].empty();
    for (const cv::Mat& g : grays) sameSize = sameSize && g.size() == grays[0].size();
    statics = sameSize ? detectStaticRegions(grays) : StaticRegions::none(grays[0].rows, grays[0].cols);
    result.footerRows = statics.allStatic() ? 0 : statics.bottom;
    if (statics.top > 0 || statics.bottom > 0 || statics.movingColumnCount() < statics.cols) {
      core::Log::system(core::format("[rollagram] static parts: top=%d bottom=%d moving columns=%d of %d", statics.top,
                                     statics.bottom, statics.movingColumnCount(), statics.cols));
    }
  }

  std::vector<PairResult> pairs(n);
  auto measure = [&](std::size_t i, double prediction, bool trusted) {
    OffsetSearchOptions options;
    options.prediction = static_cast<int>(std::lround(std::min(prediction, 1e9)));
    options.predictionTrusted = trusted;
    const OffsetSearchResult r = searchOffset(grays[i - 1], grays[i], statics, options);
    PairResult& pair = pairs[i];
    pair.offset = r.offset;
    pair.confidence = r.confidence;
    pair.decided = !r.ambiguous() && r.outcome != OffsetSearchResult::Outcome::unmeasurable;
  };

  parallelFor(n - 1, maxThreads, [&](std::size_t k) {
    const std::size_t i = k + 1;
    pairs[i].prediction = trackedPixels(frames[i - 1], frames[i], scale);
    if (const DeltaEntry* entry = tableEntry(i)) {
      pairs[i].offset = entry->d;
      pairs[i].confidence = entry->conf;
      pairs[i].fromTable = true;
      return;
    }
    if (!sameSize) {
      pairs[i].offset = pairs[i].prediction;
      pairs[i].decided = false;
      return;
    }
    measure(i, pairs[i].prediction, false);
  });

  // What the tracker's distances really mean in this capture, from the pairs the pixels decided.
  PredictionCalibrator calibrator;
  for (std::size_t i = 1; i < n; ++i) {
    if (pairs[i].decided) calibrator.observe(pairs[i].prediction, pairs[i].offset, pairs[i].confidence);
  }
  if (calibrator.isCalibrated()) {
    std::vector<std::size_t> undecided;
    for (std::size_t i = 1; i < n; ++i) {
      if (!pairs[i].decided && !pairs[i].fromTable && pairs[i].prediction > 0) undecided.push_back(i);
    }
    if (!undecided.empty()) {
      core::Log::system(core::format("[rollagram] calibration: measured/tracked=%.3f, re-measuring %d pairs",
                                     calibrator.ratio(), int(undecided.size())));
    }
    parallelFor(undecided.size(), maxThreads, [&](std::size_t k) {
      const std::size_t i = undecided[k];
      const double predicted = calibrator.predict(pairs[i].prediction);
      if (sameSize) {
        measure(i, predicted, true);
      } else {
        pairs[i].offset = std::round(predicted);
      }
    });
  }

  std::vector<double> offsets(n, 0.0), confidences(n, 0.0);
  for (std::size_t i = 1; i < n; ++i) {
    offsets[i] = pairs[i].offset;
    confidences[i] = pairs[i].confidence;
  }
  result.measured = steps::accumulateOffsets(frames, offsets, confidences, /*keepShortLastStep=*/true);
  return result;
}

}  // namespace rollagram::stitch
