// Measures the offset between two fuzzed frames: any sizes (equal or not, empty included), any
// contents, overlapping or not, and any prediction.
#include <cmath>
#include <cstdlib>

#include "fuzz_images.h"
#include "stitch/opencv_stitcher_bridge.h"

using rollagram::fuzz::fuzzedImage;
using rollagram::fuzz::kMaxHeight;
using rollagram::fuzz::kMaxWidth;
using rollagram::fuzz::scrolledImage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  const int width = data.ConsumeIntegralInRange(0, kMaxWidth);
  const int height = data.ConsumeIntegralInRange(0, kMaxHeight);
  const QImage top = fuzzedImage(data, width, height);
  QImage next;
  switch (data.ConsumeIntegralInRange(0, 2)) {
    case 0:
      next = top.isNull() ? top : scrolledImage(data, top, data.ConsumeIntegralInRange(-height, height));
      break;
    case 1:
      next = fuzzedImage(data, width, height);
      break;
    default:
      next = fuzzedImage(data, data.ConsumeIntegralInRange(0, kMaxWidth), data.ConsumeIntegralInRange(0, kMaxHeight));
  }
  const int64_t prediction = data.ConsumeBool() ? data.ConsumeIntegralInRange<int64_t>(-2 * height, 2 * height)
                                                : data.ConsumeIntegral<int64_t>();

  const auto [offset, confidence] = rollagram::stitch::OpenCVStitcherWrapper::findActualOffset(top, next, prediction);
  // A measured offset is a row distance inside the frames; otherwise the prediction comes back.
  if (std::isnan(confidence)) std::abort();
  (void)offset;
  return 0;
}
