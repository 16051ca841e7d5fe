#pragma once

#include <cstddef>
#include <deque>

namespace rollagram::stitch {

// Tracked scroll distances are off from the pixels the content really moved by a factor that is
// constant for one application (wheel clicks of unknown size, a scale the tracker does not know).
// Learning that factor from the distinct measurements of a capture puts later predictions back on
// target, so the search around the prediction hits and ties between repeated rows are broken right.
class PredictionCalibrator {
 public:
  // Records one measurement. Only distinct ones (confidence under 0.3, a real move) teach anything.
  void observe(double predictedPixels, double measuredPixels, double confidence);

  bool isCalibrated() const { return !ratios_.empty(); }
  // Measured ÷ predicted: the median of the recent distinct measurements; 1 before any.
  double ratio() const;
  // The prediction corrected by the learned ratio.
  double predict(double predictedPixels) const { return predictedPixels * ratio(); }

 private:
  static constexpr std::size_t kWindow = 9;
  std::deque<double> ratios_;
};

}  // namespace rollagram::stitch
