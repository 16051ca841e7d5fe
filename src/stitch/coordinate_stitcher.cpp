#include "stitch/coordinate_stitcher.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/log.h"
#include "stitch/image_matrix.h"
#include "stitch/pair_measurement.h"
#include "stitch/parallel_for.h"
#include "stitch/stitch_layout.h"

namespace rollagram::stitch {

namespace {

// How many frames before an unjoined frame are tried as its anchor.
constexpr std::size_t kAnchorSearch = 4;

// The tracked distance from one frame to the next in pixels, as a hint: where the measurement of
// redrawn content looks first. 0 when nothing was tracked.
int predictedRows(const CapturedFrame& earlier, const CapturedFrame& later, double scale) {
  double points = later.scrollY - earlier.scrollY;
  if (points == 0) points = later.injectedDelta;
  const double pixels = points * scale;
  if (!std::isfinite(pixels)) return 0;
  return int(std::clamp(std::round(pixels), -1e9, 1e9));
}

PairMeasurement fromTable(const DeltaEntry& entry, int frameHeight) {
  // A join moves the content by less than a frame; anything else is no join.
  if (!entry.verified || !std::isfinite(entry.d) || std::fabs(entry.d) >= frameHeight) return {};
  const int offset = int(std::lround(entry.d));
  if (offset == 0) return {PairMeasurement::Kind::still, PairMeasurement::Evidence::identicalRows, 0, 0.0};
  return {PairMeasurement::Kind::moved, PairMeasurement::Evidence::identicalRows, offset, entry.conf};
}

}  // namespace

StitchResult CoordinateStitcher::stitch(const std::vector<CapturedFrame>& frames, const DeltaCache& premeasured,
                                        double scale, unsigned maxThreads) const {
  StitchResult result;
  result.inputFrameCount = int(frames.size());
  if (frames.empty()) return result;
  if (std::any_of(frames.begin(), frames.end(), [](const CapturedFrame& f) { return f.image.isNull(); })) {
    // A frame without pixels (a failed grab or an unreadable file) shows nothing to join.
    std::vector<CapturedFrame> withPixels;
    for (const CapturedFrame& frame : frames)
      if (!frame.image.isNull()) withPixels.push_back(frame);
    result = stitch(withPixels, premeasured, scale, maxThreads);
    result.inputFrameCount = int(frames.size());
    return result;
  }
  if (frames.size() == 1) {
    result.image = frames.front().image;
    return result;
  }
  core::Log::system(core::format("[rollagram] stitch: %d raw frames, scale=%.2f, premeasured=%d", int(frames.size()),
                                 scale, int(premeasured.size())));
  const std::size_t n = frames.size();

  // Every frame as premultiplied ARGB32 at the first frame's size.
  std::vector<QImage> images(n);
  parallelFor(n, maxThreads, [&](std::size_t i) {
    QImage image = premultipliedArgb(frames[i].image);
    if (!image.isNull() && image.size() != frames.front().image.size())
      image =
          premultipliedArgb(image.scaled(frames.front().image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    images[i] = image;
  });
  if (images.front().isNull()) return result;
  std::vector<cv::Mat> views(n);
  for (std::size_t i = 0; i < n; ++i) views[i] = bgraView(images[i]);

  // Which pairs the capture already proved, and which need measuring.
  std::vector<FrameLink> links(n);
  std::vector<std::size_t> toMeasure;
  for (std::size_t i = 1; i < n; ++i) {
    links[i].anchor = int(i) - 1;
    const auto entry = premeasured.find(frames[i].timestamp);
    const int frameHeight = images.front().height();
    if (entry != premeasured.end() && entry->second.prevTimestamp == frames[i - 1].timestamp &&
        fromTable(entry->second, frameHeight).verified()) {
      links[i].measurement = fromTable(entry->second, frameHeight);
    } else {
      toMeasure.push_back(i);
    }
  }

  const StaticRegions regions = detectStaticRegions(views);
  int indicatorColumns = 0;
  for (const auto& [first, end] : regions.indicatorColumns) indicatorColumns += end - first;
  if (regions.top > 0 || regions.bottom > 0 || regions.movingColumnCount() < regions.cols) {
    core::Log::system(
        core::format("[rollagram] static parts: top=%d bottom=%d moving columns=%d of %d, indicator columns=%d",
                     regions.top, regions.bottom, regions.movingColumnCount(), regions.cols, indicatorColumns));
  }
  const ColumnRuns segments = segmentsOf(regions);
  std::vector<PreparedFrame> prepared(n);
  std::vector<char> isPrepared(n, 0);
  auto prepare = [&](const std::vector<std::size_t>& wanted) {
    std::vector<std::size_t> missing;
    for (std::size_t i : wanted) {
      if (!isPrepared[i]) missing.push_back(i);
      isPrepared[i] = 1;
    }
    parallelFor(missing.size(), maxThreads,
                [&](std::size_t k) { prepared[missing[k]] = PreparedFrame(images[missing[k]], regions, segments); });
  };
  auto measure = [&](std::size_t earlier, std::size_t later) {
    return measurePair(prepared[earlier], prepared[later], regions, segments,
                       predictedRows(frames[earlier], frames[later], scale));
  };
  std::vector<std::size_t> wanted;
  for (std::size_t i : toMeasure) wanted.insert(wanted.end(), {i - 1, i});
  prepare(wanted);
  parallelFor(toMeasure.size(), maxThreads, [&](std::size_t k) {
    const std::size_t i = toMeasure[k];
    links[i].measurement = measure(i - 1, i);
  });
  // A frame that cannot be joined to the one before (a glitch in that one, or a jump back past
  // it) may still join one of the few before that.
  for (std::size_t i = 2; i < n; ++i) {
    if (links[i].measurement.verified()) continue;
    for (std::size_t j = i - 1; j-- > 0 && i - j <= kAnchorSearch;) {
      prepare({j, i});
      const PairMeasurement m = measure(j, i);
      if (!m.verified()) continue;
      core::Log::system(core::format("[rollagram] measure[%d]: joined to frame %d instead", int(i), int(j)));
      links[i] = {int(j), m};
      break;
    }
  }

  const StitchLayout layout = layOutFrames(images, links, regions, config);
  const auto stillFrames = std::count_if(links.begin() + 1, links.end(), [](const FrameLink& link) {
    return link.measurement.kind == PairMeasurement::Kind::still;
  });
  std::vector<int> drawn;
  for (const StitchLayout::Piece& piece : layout.pieces) drawn.push_back(piece.frame);
  std::sort(drawn.begin(), drawn.end());
  drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
  core::Log::system(
      core::format("[rollagram] compress: %d → %d → %d", int(n), int(n - std::size_t(stillFrames)), int(drawn.size())));
  const Canvas canvas = drawLayout(images, layout, config.maxCanvasBytes, debugOverlayEnabled());
  result.image = canvas.image;
  result.omittedRows = canvas.omittedRows;
  for (const UnverifiedJoin& join : layout.unverifiedJoins) {
    if (join.row < result.image.height()) result.unverifiedJoins.push_back(join);
  }
  return result;
}

}  // namespace rollagram::stitch
