#include "stitch/image_matrix.h"

#include <cstring>
#include <opencv2/imgproc.hpp>

namespace rollagram::stitch {

QImage premultipliedArgb(const QImage& image) {
  if (image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32) return image;
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage rowsView(const QImage& image, int firstRow) {
  if (image.isNull() || firstRow < 0 || firstRow >= image.height()) return {};
  return QImage(image.constScanLine(firstRow), image.width(), image.height() - firstRow, image.bytesPerLine(),
                image.format());
}

cv::Mat bgraView(const QImage& image) {
  if (image.isNull()) return {};
  return cv::Mat(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                 static_cast<size_t>(image.bytesPerLine()));
}

cv::Mat grayMatrix(const QImage& image) {
  const QImage argb = premultipliedArgb(image);
  const cv::Mat bgra = bgraView(argb);
  if (bgra.empty()) return {};
  cv::Mat gray;
  // The bytes are B, G, R, A; reading them as R, G, B, A puts the 0.299 weight on blue and the
  // 0.114 weight on red, which is the gray the measurement is defined with.
  cv::cvtColor(bgra, gray, cv::COLOR_RGBA2GRAY);
  return gray;
}

QImage imageFromBgra(const cv::Mat& bgra) {
  if (bgra.empty() || bgra.type() != CV_8UC4) return {};
  QImage image(bgra.cols, bgra.rows, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  for (int r = 0; r < bgra.rows; ++r) std::memcpy(image.scanLine(r), bgra.ptr(r), static_cast<size_t>(bgra.cols) * 4);
  return image;
}

}  // namespace rollagram::stitch
