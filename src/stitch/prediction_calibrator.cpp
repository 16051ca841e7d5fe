#include "stitch/prediction_calibrator.h"

#include <algorithm>
#include <vector>

#include "stitch/offset_search.h"

namespace rollagram::stitch {

void PredictionCalibrator::observe(double predictedPixels, double measuredPixels, double confidence) {
  if (!(predictedPixels >= 1) || !(measuredPixels >= kMinOffset) || !(confidence < 0.3)) return;
  ratios_.push_back(measuredPixels / predictedPixels);
  if (ratios_.size() > kWindow) ratios_.pop_front();
}

double PredictionCalibrator::ratio() const {
  if (ratios_.empty()) return 1.0;
  std::vector<double> sorted(ratios_.begin(), ratios_.end());
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

}  // namespace rollagram::stitch
