#include "stitch/opencv_stitcher_bridge.h"

#include <algorithm>
#include <limits>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "stitch/image_matrix.h"
#include "stitch/pair_measurement.h"

namespace rollagram::stitch {

namespace {

std::int32_t clampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Widens a matrix on the right to `width` columns by repeating its last column.
cv::Mat widened(const cv::Mat& m, int width) {
  if (m.cols >= width) return m;
  cv::Mat out;
  cv::copyMakeBorder(m, out, 0, 0, 0, width - m.cols, cv::BORDER_REPLICATE);
  return out;
}

QImage blendImages(const QImage& topImage, const QImage& bottomImage, int ov, int levels) {
  const QImage topArgb = premultipliedArgb(topImage);
  const QImage bottomArgb = premultipliedArgb(bottomImage);
  const cv::Mat T = bgraView(topArgb);
  const cv::Mat B = bgraView(bottomArgb);
  if (T.empty() || B.empty()) return {};
  const int W = std::max(T.cols, B.cols);
  cv::Mat joined;
  if (ov < 1) {
    cv::vconcat(widened(T, W), widened(B, W), joined);
    return imageFromBgra(joined);
  }

  // Every operation below treats the four channels alike, so the B, G, R, A order of the bytes
  // needs no conversion.
  cv::Mat Tov = widened(T.rowRange(T.rows - ov, T.rows), W);
  cv::Mat Bov = widened(B.rowRange(0, ov), W);
  cv::Mat weights = cv::Mat::zeros(ov, W, CV_32F);
  for (int r = 0; r < ov; ++r) weights.row(r).setTo(double(r) / double(ov));
  cv::Mat Tf, Bf;
  Tov.convertTo(Tf, CV_32F, 1, 0);
  Bov.convertTo(Bf, CV_32F, 1, 0);

  std::vector<cv::Mat> GT{Tf}, GB{Bf}, GM{weights};
  for (int i = 0; i < levels; ++i) {
    cv::Mat t, b, m;
    cv::pyrDown(GT.back(), t, cv::Size(), cv::BORDER_REFLECT_101);
    cv::pyrDown(GB.back(), b, cv::Size(), cv::BORDER_REFLECT_101);
    cv::pyrDown(GM.back(), m, cv::Size(), cv::BORDER_REFLECT_101);
    GT.push_back(t);
    GB.push_back(b);
    GM.push_back(m);
  }
  const int n = std::max(levels, 0);
  std::vector<cv::Mat> LT(static_cast<size_t>(n)), LB(static_cast<size_t>(n)), blended(static_cast<size_t>(n));
  for (int i = n - 1; i >= 0; --i) {
    cv::Mat up;
    cv::pyrUp(GT[size_t(i) + 1], up, GT[size_t(i)].size(), cv::BORDER_REFLECT_101);
    LT[size_t(i)] = GT[size_t(i)] - up;
    cv::pyrUp(GB[size_t(i) + 1], up, GB[size_t(i)].size(), cv::BORDER_REFLECT_101);
    LB[size_t(i)] = GB[size_t(i)] - up;
  }
  for (int i = 0; i < n; ++i) {
    cv::Mat M4;
    const std::vector<cv::Mat> four(4, GM[size_t(i)]);
    cv::merge(four, M4);
    cv::Mat oneMinus = cv::Scalar::all(1.0) - M4;
    blended[size_t(i)] = LT[size_t(i)].mul(oneMinus) + LB[size_t(i)].mul(M4);
  }
  cv::Mat R = GT[size_t(n)];
  for (int i = n - 1; i >= 0; --i) {
    cv::Mat up;
    cv::pyrUp(R, up, blended[size_t(i)].size(), cv::BORDER_REFLECT_101);
    cv::add(up, blended[size_t(i)], R);
  }
  cv::Mat R8;
  R.convertTo(R8, CV_8U, 1, 0);

  const cv::Mat above = widened(T.rowRange(0, T.rows - ov), W);
  const cv::Mat below = widened(B.rowRange(ov, B.rows), W);
  const std::vector<cv::Mat> parts{above, R8, below};
  cv::vconcat(parts, joined);
  return imageFromBgra(joined);
}

}  // namespace

std::int32_t OpenCVStitcherBridge::findActualOffset(const QImage& top, const QImage& next, std::int32_t coordOffset,
                                                    double* confidence) {
  PairMeasurement m;
  try {
    m = measureImagePair(top, next, coordOffset);
  } catch (const cv::Exception&) {
    // Only an allocation failure can get here: nothing proven.
  }
  if (confidence) *confidence = m.confidence;
  return m.offset;
}

QImage OpenCVStitcherBridge::blendTop(const QImage& top, const QImage& bottom, std::int32_t overlapHeight,
                                      std::int32_t levels) {
  try {
    return blendImages(top, bottom, overlapHeight, levels);
  } catch (const cv::Exception&) {
    // An overlap taller than either image: the bands cannot be formed.
    return {};
  }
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
