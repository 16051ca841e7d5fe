#include "stitch/opencv_stitcher_bridge.h"

#include <algorithm>
#include <limits>

namespace rollagram::stitch {

namespace {

std::int32_t clampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::int32_t OpenCVStitcherBridge::findActualOffset(const QImage& top, const QImage& next, std::int32_t coordOffset,
                                                    double* confidence) {
  if (confidence) *confidence = 1.0;
  return coordOffset;
}

QImage OpenCVStitcherBridge::blendTop(const QImage& top, const QImage& bottom, std::int32_t overlapHeight,
                                      std::int32_t levels) {
  return {};
}

std::int32_t OpenCVStitcherBridge::findSeamRow(const QImage& top, const QImage& bottom, std::int32_t spacing,
                                               std::int32_t overlapHeight) {
  double confidence = 1.0;
  return findActualOffset(top, bottom, spacing, &confidence);
}

QString OpenCVStitcherBridge::openCVVersion() { return QStringLiteral("OpenCV %1").arg(QStringLiteral("4.9.0")); }

namespace OpenCVStitcherWrapper {

std::pair<int, double> findActualOffset(const QImage& top, const QImage& next, std::int64_t coordOffset) {
  double confidence = 1.0;
  const int offset = OpenCVStitcherBridge::findActualOffset(top, next, clampToInt32(coordOffset), &confidence);
  return {offset, confidence};
}

QImage blendTop(const QImage& top, const QImage& bottom, std::int64_t overlapHeight, std::int64_t levels) {
  return OpenCVStitcherBridge::blendTop(top, bottom, clampToInt32(overlapHeight), clampToInt32(levels));
}

int findSeamRow(const QImage& top, const QImage& bottom, std::int64_t spacing, std::int64_t overlapHeight) {
  return OpenCVStitcherBridge::findSeamRow(top, bottom, clampToInt32(spacing), clampToInt32(overlapHeight));
}

QString openCVVersion() { return OpenCVStitcherBridge::openCVVersion(); }

}  // namespace OpenCVStitcherWrapper

}  // namespace rollagram::stitch
