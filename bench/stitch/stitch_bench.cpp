// Overlap measurement and whole stitches on rendered documents.
//
//   bench_stitch --benchmark_filter=findActualOffset   (pin with `taskset -c 0` for one core)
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
#include <opencv2/imgproc.hpp>
#include <string>

#include "core/log.h"
#include "counting_allocator.h"
#include "stitch/coordinate_stitcher.h"
#include "stitch/image_matrix.h"
#include "stitch/opencv_stitcher_bridge.h"
#include "stitch/overlap_measurement.h"
#include "stitch/stitch_steps.h"
#include "support/document_fixture.h"

namespace rollagram::bench {
namespace {

using stitch::SadKernel;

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

cv::Mat literalGray(const QImage& image) {
  std::vector<uchar> buffer(size_t(image.width()) * 4 * size_t(image.height()), 0);
  QImage canvas(buffer.data(), image.width(), image.height(), image.width() * 4, QImage::Format_ARGB32_Premultiplied);
  QPainter(&canvas).drawImage(QRect(0, 0, image.width(), image.height()), image);
  const cv::Mat rgba = cv::Mat(image.height(), image.width(), CV_8UC4, buffer.data()).clone();
  cv::Mat gray;
  cv::cvtColor(rgba, gray, cv::COLOR_RGBA2GRAY);
  return gray;
}

// The literal search on OpenCV's gray conversion alone (no drawing into a zero-filled buffer
// first): how much of the gain is the search itself.
void findActualOffsetOnOpenCvGray(benchmark::State& state, Size size, bool wide) {
  const Pair pair = pairFor(size, wide);
  int offset = -1;
  for (auto _ : state) {
    cv::Mat earlier, later;
    cv::cvtColor(stitch::bgraView(pair.earlier), earlier, cv::COLOR_RGBA2GRAY);
    cv::cvtColor(stitch::bgraView(pair.later), later, cv::COLOR_RGBA2GRAY);
    offset = stitch::measureOffset(earlier, later, pair.prediction, SadKernel::literal).offset;
    benchmark::DoNotOptimize(offset);
  }
  if (offset != pair.trueOffset) state.SkipWithError("wrong offset");
  state.counters["offset"] = offset;
}

void findActualOffset(benchmark::State& state, Size size, bool wide, SadKernel kernel) {
  const Pair pair = pairFor(size, wide);
  int offset = -1;
  for (auto _ : state) {
    if (kernel == SadKernel::fast) {
      offset = stitch::measureImageOffset(pair.earlier, pair.later, pair.prediction).offset;
    } else {
      // The straightforward form: each image drawn into a zero-filled buffer, copied into a matrix,
      // converted with OpenCV; then absdiff and sum per offset.
      offset =
          stitch::measureOffset(literalGray(pair.earlier), literalGray(pair.later), pair.prediction, kernel).offset;
    }
    benchmark::DoNotOptimize(offset);
  }
  if (offset != pair.trueOffset)
    state.SkipWithError(("measured " + std::to_string(offset) + ", true " + std::to_string(pair.trueOffset)).c_str());
  state.counters["offset"] = offset;
}

// The product's pair measurement: static parts of the pair found, the whole range searched.
// "none" has no prediction at all and must search every offset.
enum class Prediction { good, wide, none };

void fullReachOffset(benchmark::State& state, Size size, Prediction prediction) {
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

enum class StitchPath { stitcher, pairSteps };

// The stitch through the pair measurement of stitch_steps.h: compress, premeasured table or one
// windowed measurement (overlap_measurement.h) per neighbouring pair, layout and drawing.
QImage stitchByPairSteps(const std::vector<stitch::CapturedFrame>& frames, int viewportHeight,
                         const stitch::DeltaCache& premeasured, double scale) {
  const stitch::StitchingConfig config;
  const auto compressed = stitch::steps::compressFrames(frames, config);
  const auto measured = stitch::steps::measureFrames(
      compressed, premeasured, scale, 0, [](const QImage& earlier, const QImage& later, std::int64_t prediction) {
        const stitch::OffsetMeasurement m = stitch::measureImageOffset(earlier, later, int(prediction));
        return std::make_pair(m.offset, m.confidence);
      });
  return stitch::steps::drawCanvas(measured, int(viewportHeight * scale), config, false);
}

// 30 full-HD frames 300 rows apart, with the capture's premeasured table or measuring every pair.
void stitch30(benchmark::State& state, bool premeasured, StitchPath path) {
  const Size size{1920, 1080, 1.0};
  const int step = 300;
  const support::Document& doc = documentFor(size, 1080 + 30 * step + 200);
  // From the document's first row the top bands of the first two frames are both mostly white, and
  // the header test takes them for a fixed header (which disables the premeasured table); 100 rows
  // further down they differ.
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
    QImage result = path == StitchPath::stitcher ? stitcher.stitch(frames, 1080, table, 1.0)
                                                 : stitchByPairSteps(frames, 1080, table, 1.0);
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
    for (const bool wide : {false, true}) {
      for (const SadKernel kernel : {SadKernel::fast, SadKernel::literal}) {
        const std::string name = "findActualOffset/" + std::to_string(size.width) + "x" + std::to_string(size.height) +
                                 (wide ? "/wide/" : "/predicted/") + (kernel == SadKernel::fast ? "fast" : "literal");
        benchmark::RegisterBenchmark(name.c_str(), findActualOffset, size, wide, kernel)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
      }
    }
  }
  for (const Size& size : sizes) {
    for (const Prediction p : {Prediction::good, Prediction::wide, Prediction::none}) {
      const std::string name = "fullReachOffset/" + std::to_string(size.width) + "x" + std::to_string(size.height) +
                               (p == Prediction::good   ? "/predicted"
                                : p == Prediction::wide ? "/wide"
                                                        : "/none");
      benchmark::RegisterBenchmark(name.c_str(), fullReachOffset, size, p)
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(5)
          ->ReportAggregatesOnly(true);
    }
  }
  benchmark::RegisterBenchmark("findActualOffset/1920x1080/predicted/literalSearchOnly", findActualOffsetOnOpenCvGray,
                               sizes[0], false)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
  for (const StitchPath path : {StitchPath::stitcher, StitchPath::pairSteps}) {
    for (const bool premeasured : {true, false}) {
      const std::string name = std::string(path == StitchPath::stitcher ? "stitch30/" : "stitch30PairSteps/") +
                               "1920x1080/" + (premeasured ? "premeasured" : "measured");
      benchmark::RegisterBenchmark(name.c_str(), stitch30, premeasured, path)
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(5)
          ->ReportAggregatesOnly(true)
          ->UseRealTime();
    }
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
