#pragma once

#include <QImage>
#include <opencv2/core/mat.hpp>

namespace rollagram::stitch {

// The image as premultiplied ARGB32 (B, G, R, A bytes on little-endian); no copy when it already is.
QImage premultipliedArgb(const QImage& image);

// A read-only view of rows firstRow … bottom of an image (full width), sharing its pixels; the
// source image must outlive the view. Null when the rows do not exist.
QImage rowsView(const QImage& image, int firstRow);

// A four-channel matrix header over the image's pixels (premultiplied B, G, R, A). The image must
// be premultiplied ARGB32 and must outlive the matrix.
cv::Mat bgraView(const QImage& image);

// Gray matrix of the image: 0.114·R + 0.587·G + 0.299·B of the premultiplied bytes with OpenCV's
// fixed-point rounding. These weights (R and B swapped against the usual luma) are the ones the
// overlap measurement has always used; its thresholds are tuned to them.
cv::Mat grayMatrix(const QImage& image);
// The same into `gray`, reusing its buffer when it already has the size (empty for an empty image).
void grayMatrixInto(const QImage& image, cv::Mat& gray);

// cv::resize(gray, out, {}, 0.25, 0.25, INTER_AREA), with a faster path for the common case of
// sides divisible by four (each output pixel the mean of a 4 × 4 block, halves rounded to even).
void quarterSize(const cv::Mat& gray, cv::Mat& out);

// A new image owning a copy of a four-channel matrix in premultiplied B, G, R, A order.
QImage imageFromBgra(const cv::Mat& bgra);

}  // namespace rollagram::stitch
