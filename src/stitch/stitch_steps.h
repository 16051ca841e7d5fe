#pragma once

// The steps of CoordinateStitcher::stitch, separately callable so each can be checked on its own.

#include <QImage>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "stitch/records.h"

namespace rollagram::stitch::steps {

// Drops frames within `dedupThreshold` points of any kept frame, then keeps only frames at least
// 50 points from the last one kept. Writes the compress line.
std::vector<CapturedFrame> compressFrames(const std::vector<CapturedFrame>& frames, const StitchingConfig& config);

// R + G + B bytes of the image shrunk to side × side pixels (8 × 8 for the header test, 16 × 16
// for the capture's same-picture tests). Pictures whose sums differ little look alike.
std::int64_t thumbnailColourSum(const QImage& image, int side = 8);

// Rows at the top that stay the same from the first to the second frame (a fixed header), or 0.
int stickyHeaderHeight(const std::vector<CapturedFrame>& frames);

// Measures one pair: (earlier image, later image, predicted offset) → (offset, confidence).
using PairMeasurer = std::function<std::pair<int, double>(const QImage&, const QImage&, std::int64_t)>;

// Each kept frame with its accumulated offset from the first; pairs that moved less than 80 rows
// are dropped. Measures pairs on up to `maxThreads` threads (0: one per core) with `measurer`
// (default: OpenCVStitcherWrapper::findActualOffset).
std::vector<MeasuredFrame> measureFrames(const std::vector<CapturedFrame>& frames, const DeltaCache& premeasured,
                                         double scale, unsigned maxThreads = 0, const PairMeasurer& measurer = {});

// The measured list from each frame's offset to its predecessor (slot 0 unused): frames that moved
// less than 80 rows are dropped, their movement carried into the next kept frame. With
// keepShortLastStep a last frame that moved at least 10 rows stays, for the rows only it shows.
std::vector<MeasuredFrame> accumulateOffsets(const std::vector<CapturedFrame>& frames,
                                             const std::vector<double>& offsets, const std::vector<double>& confidences,
                                             bool keepShortLastStep);

// Overlap of each neighbouring pair of measured frames laid out with frames `frameH` rows tall.
// With exactSmallSteps a step under 80 rows (a short last step kept for its new rows) overlaps by
// exactly frameH − step; otherwise every step counts as at least 80 rows.
std::vector<int> overlaps(const std::vector<MeasuredFrame>& measured, int frameH, const StitchingConfig& config,
                          bool exactSmallSteps = false);

// Where the upper frame of a pair should start to cover the lower one: `upperY` plus the first
// row of the seam band with the smallest difference (canvas y grows upward).
std::int64_t refinedCut(const QImage& upper, const QImage& lower, std::int64_t upperY, std::int64_t lowerY, int overlap,
                        int imageH, int canvasWidth);

// ROLLAGRAM_STITCH_DEBUG=1, else the stitchDebug setting.
bool debugOverlayEnabled();

// The canvas with every measured frame drawn, last to first; null if it cannot be allocated.
// footerRows: fixed rows at the bottom of every frame, drawn only from the last frame.
QImage drawCanvas(const std::vector<MeasuredFrame>& measured, int frameH, const StitchingConfig& config,
                  bool debugOverlay, int footerRows = 0, bool exactSmallSteps = false);

}  // namespace rollagram::stitch::steps
