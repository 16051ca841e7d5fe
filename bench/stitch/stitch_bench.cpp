// Pair measurement and whole stitches on rendered documents.
//
//   bench_stitch --benchmark_filter=pairMeasurement   (pin with `taskset -c 0` for one core)
//   bench_stitch --benchmark_filter=stitch30
//
// Every benchmark checks its result (the measured offset or the stitched height) and fails when
// it is wrong, so a fast wrong answer cannot pass for a speed-up.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "core/log.h"
#include "counting_allocator.h"
#include "stitch/coordinate_stitcher.h"
#include "stitch/opencv_stitcher_bridge.h"
#include "support/document_fixture.h"

namespace rollagram::bench {
namespace {

struct Size {
  int width, height;
  double deviceScale;
};

const support::Document& documentFor(const Size& size, int minHeightPixels) {
  static std::map<std::pair<int, int>, std::unique_ptr<support::Document>> cache;
  auto& doc = cache[{size.width, minHeightPixels}];
  if (!doc) {
    support::DocumentOptions options;
    options.widthPoints = int(size.width / size.deviceScale);
    options.minHeightPoints = int(minHeightPixels / size.deviceScale);
    options.deviceScale = size.deviceScale;
    options.seed = 21;
    doc = std::make_unique<support::Document>(support::Document::render(options));
  }
  return *doc;
}

struct Pair {
  QImage earlier, later;
  int prediction, trueOffset;
};

// A well-predicted pair moves 300 points with a prediction 4 pixels short; a wide pair moves
// 500 points after a prediction of 100 points, far outside the local window.
Pair pairFor(const Size& size, bool wide) {
  const support::Document& doc = documentFor(size, size.height * 4);
  const int start = int(700 * size.deviceScale);
  const int trueOffset = int((wide ? 500 : 300) * size.deviceScale);
  const int prediction = wide ? int(100 * size.deviceScale) : trueOffset - 4;
  return {doc.frame(size.height, start), doc.frame(size.height, start + trueOffset), prediction, trueOffset};
}

// The product's pair measurement (the library entry point): static parts of the pair found, rows
// of both frames hashed, every offset voted on. "none" has no prediction at all; "wide" one far off.
enum class Prediction { good, wide, none };

void pairMeasurement(benchmark::State& state, Size size, Prediction prediction) {
  const Pair pair = pairFor(size, prediction == Prediction::wide);
  const int predicted = prediction == Prediction::none ? 0 : pair.prediction;
  int offset = -1;
  core::Log::Capture quiet;  // keep the measurement's lines out of the system log
  for (auto _ : state) {
    offset = stitch::OpenCVStitcherBridge::findActualOffset(pair.earlier, pair.later, predicted, nullptr);
    benchmark::DoNotOptimize(offset);
  }
  if (offset != pair.trueOffset)
    state.SkipWithError(("measured " + std::to_string(offset) + ", true " + std::to_string(pair.trueOffset)).c_str());
  state.counters["offset"] = offset;
}

// 30 full-HD frames 300 rows apart, with the capture's premeasured table or measuring every pair.
void stitch30(benchmark::State& state, bool premeasured) {
  const Size size{1920, 1080, 1.0};
  const int step = 300;
  const support::Document& doc = documentFor(size, 1080 + 30 * step + 200);
  const int start = 100;
  std::vector<stitch::CapturedFrame> frames;
  stitch::DeltaCache table;
  double framesBytes = 0;
  for (int k = 0; k < 30; ++k) {
    stitch::CapturedFrame frame;
    frame.image = doc.frame(1080, start + k * step);
    frame.scrollY = k * step;
    frame.timestamp = 1000.0 + k * 0.2;
    frames.push_back(frame);
    framesBytes += double(frame.image.sizeInBytes());
    if (premeasured && k > 0) table[frame.timestamp] = {double(step), 0.05, frames[size_t(k) - 1].timestamp};
  }
  const stitch::CoordinateStitcher stitcher;
  const int expectedHeight = 1080 + 29 * step;
  double extraPeak = 0, canvasBytes = 0;
  int height = 0;
  for (auto _ : state) {
    const std::size_t before = resetHeapPeak();
    QImage result = stitcher.stitch(frames, table, 1.0).image;
    extraPeak = std::max(extraPeak, double(heapPeak() - before));
    canvasBytes = double(result.sizeInBytes());
    height = result.height();
    benchmark::DoNotOptimize(result);
  }
  if (height != expectedHeight)
    state.SkipWithError(
        ("stitched " + std::to_string(height) + " rows, expected " + std::to_string(expectedHeight)).c_str());
  const double MB = 1024.0 * 1024.0;
  state.counters["framesMB"] = framesBytes / MB;
  state.counters["canvasMB"] = canvasBytes / MB;
  state.counters["peakAboveFramesMB"] = extraPeak / MB;
  // Peak heap of the stitch (frames included) against frames + canvas; the budget is 1.10.
  state.counters["peakRatio"] = (framesBytes + extraPeak) / (framesBytes + canvasBytes);
}

void registerAll() {
  const Size sizes[] = {{1920, 1080, 1.0}, {2880, 1800, 2.0}};
  for (const Size& size : sizes) {
    for (const Prediction p : {Prediction::good, Prediction::wide, Prediction::none}) {
      const std::string name = "pairMeasurement/" + std::to_string(size.width) + "x" + std::to_string(size.height) +
                               (p == Prediction::good   ? "/predicted"
                                : p == Prediction::wide ? "/wide"
                                                        : "/none");
      benchmark::RegisterBenchmark(name.c_str(), pairMeasurement, size, p)
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(5)
          ->ReportAggregatesOnly(true);
    }
  }
  for (const bool premeasured : {true, false}) {
    const std::string name = std::string("stitch30/1920x1080/") + (premeasured ? "premeasured" : "measured");
    benchmark::RegisterBenchmark(name.c_str(), stitch30, premeasured)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->UseRealTime();
  }
}

}  // namespace
}  // namespace rollagram::bench

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  rollagram::bench::registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
