#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <utility>

namespace rollagram::stitch {

// Version of the stitching library.
struct StitcherCore {
  StitcherCore() = delete;
  static constexpr const char* version = "0.1.0";
};

// The image operations of the stitching library, over OpenCV matrices. Stateless: calls may run
// on any thread and in parallel. Images of any QImage format are accepted; they are read as
// premultiplied ARGB32.
class OpenCVStitcherBridge {
 public:
  OpenCVStitcherBridge() = delete;

  // Rows the content moved up from `top` to `next` (row r of next shows row r + offset of top;
  // negative when it moved down), as far as the pixels prove it. 0 when they show no movement
  // (confidence 0) and when they cannot tell (confidence 1). The prediction `coordOffset` only
  // decides where the search looks first. Writes the confidence (the best rival's score over the
  // result's: smaller is more distinct) when `confidence` is not null. The images must have the
  // same size.
  static std::int32_t findActualOffset(const QImage& top, const QImage& next, std::int32_t coordOffset,
                                       double* confidence);

  // Joins `top` above `bottom`; their `overlapHeight` rows are blended with a Laplacian pyramid of
  // `levels` reductions (< 1: edge-to-edge join). Null image when the bands cannot be formed.
  static QImage blendTop(const QImage& top, const QImage& bottom, std::int32_t overlapHeight, std::int32_t levels);

  // The measured offset between the two images with `spacing` as the prediction.
  static std::int32_t findSeamRow(const QImage& top, const QImage& bottom, std::int32_t spacing,
                                  std::int32_t overlapHeight);

  // "OpenCV 4.9.0".
  static QString openCVVersion();
};

// The entry points the rest of the program calls.
namespace OpenCVStitcherWrapper {

// (offset, confidence). The prediction is clamped into the 32-bit range.
std::pair<int, double> findActualOffset(const QImage& top, const QImage& next, std::int64_t coordOffset);
QImage blendTop(const QImage& top, const QImage& bottom, std::int64_t overlapHeight, std::int64_t levels);
int findSeamRow(const QImage& top, const QImage& bottom, std::int64_t spacing, std::int64_t overlapHeight);
QString openCVVersion();

}  // namespace OpenCVStitcherWrapper

}  // namespace rollagram::stitch
