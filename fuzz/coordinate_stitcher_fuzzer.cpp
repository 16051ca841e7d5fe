// Stitches a fuzzed capture: up to eight frames of one fuzzed size (sometimes a different size or
// a null image), tracked positions that may disagree with the contents, and a premeasured table
// whose entries may or may not belong to the pairs they are keyed by.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "fuzz_images.h"
#include "stitch/coordinate_stitcher.h"

using rollagram::fuzz::fuzzedImage;
using rollagram::fuzz::kMaxHeight;
using rollagram::fuzz::kMaxWidth;
using rollagram::fuzz::scrolledImage;
using namespace rollagram::stitch;

namespace {

// Positions span the interesting range (sub-pixel steps to far beyond the frame) and the extremes
// the command line accepts.
double fuzzedPosition(FuzzedDataProvider& data, double previous) {
  switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return previous + data.ConsumeFloatingPointInRange(-300.0, 300.0);
    case 1:
      return previous + data.ConsumeIntegralInRange(0, 200);
    case 2:
      return data.ConsumeFloatingPointInRange(-1e12, 1e12);
    default:
      return data.ConsumeFloatingPoint<double>();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  const int width = data.ConsumeIntegralInRange(1, kMaxWidth);
  const int height = data.ConsumeIntegralInRange(1, kMaxHeight);
  const int count = data.ConsumeIntegralInRange(0, 8);
  // Pixels per point: positive and finite, as the capture and the command line give it.
  double scale =
      data.ConsumeBool() ? data.ConsumeIntegralInRange(1, 3) : std::fabs(data.ConsumeFloatingPoint<double>());
  if (scale == 0) scale = 1;

  std::vector<CapturedFrame> frames;
  DeltaCache premeasured;
  double position = 0;
  for (int i = 0; i < count; ++i) {
    CapturedFrame frame;
    const int shape = data.ConsumeIntegralInRange(0, 9);
    if (i > 0 && shape < 6) {
      frame.image = scrolledImage(data, frames.back().image, data.ConsumeIntegralInRange(-height, height));
    } else if (shape == 9) {
      frame.image =
          fuzzedImage(data, data.ConsumeIntegralInRange(0, kMaxWidth), data.ConsumeIntegralInRange(0, kMaxHeight));
    } else {
      frame.image = fuzzedImage(data, width, height);
    }
    position = fuzzedPosition(data, position);
    frame.scrollY = position;
    frame.timestamp = data.ConsumeBool() ? double(i) : data.ConsumeFloatingPointInRange(-8.0, 8.0);
    frame.injectedDelta = data.ConsumeFloatingPointInRange(-200.0, 200.0);
    if (i > 0 && data.ConsumeBool()) {
      const double previous =
          data.ConsumeBool() ? frames.back().timestamp : data.ConsumeFloatingPointInRange(-8.0, 8.0);
      premeasured[frame.timestamp] = {double(data.ConsumeIntegralInRange(-2 * height, 2 * height)),
                                      data.ConsumeProbability<double>(), previous, data.ConsumeBool()};
    }
    frames.push_back(std::move(frame));
  }

  CoordinateStitcher stitcher;
  const QImage result = stitcher.stitch(frames, premeasured, scale).image;
  if (!result.isNull() && result.width() > kMaxWidth) std::abort();
  return 0;
}
