#include "stitch/coordinate_stitcher.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "core/log.h"
#include "stitch/full_reach_measurement.h"
#include "stitch/image_matrix.h"
#include "stitch/opencv_stitcher_bridge.h"
#include "stitch/stitch_steps.h"

namespace rollagram::stitch {

namespace {

// Integer part of a value, saturated to the 64-bit range (NaN gives 0).
std::int64_t integerPart(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// Runs job(i) for every i < count on a bounded set of threads and returns when all are done.
template <typename Job>
void parallelFor(size_t count, unsigned maxThreads, const Job& job) {
  unsigned threads = maxThreads ? maxThreads : std::max(1u, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(std::min<size_t>(threads, count));
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i = next++; i < count; i = next++) job(i);
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  if (threads > 0) worker();
  for (auto& thread : pool) thread.join();
}

}  // namespace

namespace steps {

std::vector<CapturedFrame> compressFrames(const std::vector<CapturedFrame>& frames, const StitchingConfig& config) {
  std::vector<CapturedFrame> distinct;
  for (const CapturedFrame& frame : frames) {
    const bool duplicate = std::any_of(distinct.begin(), distinct.end(), [&](const CapturedFrame& kept) {
      return std::fabs(frame.scrollY - kept.scrollY) <= config.dedupThreshold;
    });
    if (!duplicate) distinct.push_back(frame);
  }
  std::vector<CapturedFrame> spaced;
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    const CapturedFrame& frame = distinct[i];
    // The last frame always stays: after a short last step it alone shows the bottom rows.
    const bool last = i + 1 == distinct.size();
    if (spaced.empty() || last || std::fabs(frame.scrollY - spaced.back().scrollY) >= 50.0) spaced.push_back(frame);
  }
  core::Log::system(
      core::format("[rollagram] compress: %d → %d → %d", int(frames.size()), int(distinct.size()), int(spaced.size())));
  return spaced;
}

std::int64_t thumbnailColourSum(const QImage& image, int side) {
  if (image.isNull() || side < 1) return 0;
  const QImage thumb = premultipliedArgb(image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  if (thumb.isNull()) return 0;
  std::int64_t sum = 0;
  for (int y = 0; y < thumb.height(); ++y) {
    const auto* px = reinterpret_cast<const QRgb*>(thumb.constScanLine(y));
    for (int x = 0; x < thumb.width(); ++x) sum += qRed(px[x]) + qGreen(px[x]) + qBlue(px[x]);
  }
  return sum;
}

int stickyHeaderHeight(const std::vector<CapturedFrame>& frames) {
  if (frames.size() < 2) return 0;
  const int band = std::min(frames[0].image.height() / 8, 80);
  if (band < 1 || frames[1].image.height() < band) return 0;
  auto topBand = [band](const QImage& image) {
    return QImage(image.constBits(), image.width(), band, image.bytesPerLine(), image.format());
  };
  const std::int64_t first = thumbnailColourSum(topBand(frames[0].image));
  const std::int64_t second = thumbnailColourSum(topBand(frames[1].image));
  if (std::llabs(first - second) > 199) return 0;
  core::Log::system(core::format("[rollagram] sticky detected: top %dpx identical across frames", band));
  return band;
}

std::vector<MeasuredFrame> measureFrames(const std::vector<CapturedFrame>& frames, const DeltaCache& premeasured,
                                         double scale, unsigned maxThreads, const PairMeasurer& measurer) {
  const PairMeasurer& measure = measurer ? measurer : PairMeasurer(OpenCVStitcherWrapper::findActualOffset);
  if (frames.empty()) return {};
  const int sticky = stickyHeaderHeight(frames);
  std::vector<double> offsets(frames.size(), 0.0);
  std::vector<double> confidences(frames.size(), 0.0);
  parallelFor(frames.size() - 1, maxThreads, [&](size_t i) {
    const CapturedFrame& earlier = frames[i];
    const CapturedFrame& later = frames[i + 1];
    // Premeasured offsets were taken on whole frames, so they only hold without a sticky header.
    if (sticky == 0) {
      const auto entry = premeasured.find(later.timestamp);
      if (entry != premeasured.end() && entry->second.prevTimestamp == earlier.timestamp) {
        offsets[i + 1] = entry->second.d;
        confidences[i + 1] = entry->second.conf;
        return;
      }
    }
    double points = std::fabs(later.scrollY - earlier.scrollY);
    if (points == 0) points = later.injectedDelta;
    auto belowHeader = [sticky](const QImage& image) {
      if (sticky == 0 || image.height() <= sticky + 50) return image;
      return rowsView(image, sticky);
    };
    const auto [offset, confidence] =
        measure(belowHeader(earlier.image), belowHeader(later.image), integerPart(points * scale));
    offsets[i + 1] = offset;
    confidences[i + 1] = confidence;
  });

  return accumulateOffsets(frames, offsets, confidences, /*keepShortLastStep=*/false);
}

std::vector<MeasuredFrame> accumulateOffsets(const std::vector<CapturedFrame>& frames,
                                             const std::vector<double>& offsets, const std::vector<double>& confidences,
                                             bool keepShortLastStep) {
  std::vector<MeasuredFrame> measured{{frames[0].image, 0.0}};
  double sum = 0;
  // Movement of a dropped frame still happened: it is carried into the next kept frame, whose
  // own offset was measured against the dropped one.
  double carried = 0;
  for (size_t i = 1; i < frames.size(); ++i) {
    const double d = offsets[i];
    // A short last step still shows new rows at the bottom: keeping that frame keeps them.
    const bool lastWithNewRows = keepShortLastStep && i + 1 == frames.size() && carried + d >= 10;
    if (d < 80 && !lastWithNewRows) {
      core::Log::system(core::format("[rollagram] measure[%d]: skipping duplicate (d=%.1f)", int(i), d));
      carried += d;
      continue;
    }
    sum += carried + d;
    carried = 0;
    core::Log::system(
        core::format("[rollagram] measure[%d]: sad=%.1f conf=%.2f accum=%.1f", int(i), d, confidences[i], sum));
    measured.push_back({frames[i].image, sum});
  }
  return measured;
}

}  // namespace steps

QImage CoordinateStitcher::stitch(const std::vector<CapturedFrame>& frames, int viewportHeight,
                                  const DeltaCache& premeasured, double scale) const {
  if (frames.empty()) return {};
  if (frames.size() == 1) return frames.front().image;
  core::Log::system(core::format("[rollagram] stitch: %d raw frames, scale=%.2f, premeasured=%d", int(frames.size()),
                                 scale, int(premeasured.size())));
  const std::vector<CapturedFrame> compressed = steps::compressFrames(frames, config);
  if (compressed.size() == 1) return compressed.front().image;
  // Static parts of the whole capture out of every comparison, every reachable offset searched,
  // tracked distances calibrated against the measurements.
  const FullReachMeasurement measurement = measureFramesFullReach(compressed, premeasured, scale);
  const std::vector<MeasuredFrame>& measured = measurement.measured;
  std::int64_t frameH = integerPart(double(viewportHeight) * scale);
  if (frameH < 1) frameH = measured.front().image.height();
  frameH = std::min<std::int64_t>(frameH, std::numeric_limits<int>::max() / 2);
  return steps::drawCanvas(measured, int(frameH), config, steps::debugOverlayEnabled(), measurement.footerRows,
                           /*exactSmallSteps=*/true);
}

}  // namespace rollagram::stitch
