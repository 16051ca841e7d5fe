#include "stitch/image_matrix.h"

#include <immintrin.h>

#include <cstring>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace rollagram::stitch {

namespace {

// OpenCV's fixed-point gray for 8-bit pixels: weights 9798, 19235, 3735 (sum 2^15) on bytes 0, 1,
// 2, rounded. The test against cv::cvtColor over every colour keeps this exact.
constexpr int kWeight0 = 9798, kWeight1 = 19235, kWeight2 = 3735, kShift = 15;

inline std::uint8_t grayOf(const std::uint8_t* px) {
  return std::uint8_t((px[0] * kWeight0 + px[1] * kWeight1 + px[2] * kWeight2 + (1 << (kShift - 1))) >> kShift);
}

// Eight pixels per step: bytes 0 and 2 of each pixel as 16-bit pairs for one multiply-add,
// byte 1 for another; four such vectors pack into 32 gray bytes.
__attribute__((target("avx2"), always_inline)) inline __m256i eight(const std::uint8_t* p) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i bytes02 = _mm256_and_si256(v, _mm256_set1_epi32(0x00FF00FF));
  const __m256i bytes13 = _mm256_and_si256(_mm256_srli_epi32(v, 8), _mm256_set1_epi32(0x00FF00FF));
  const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(bytes02, _mm256_set1_epi32((kWeight2 << 16) | kWeight0)),
                                       _mm256_madd_epi16(bytes13, _mm256_set1_epi32(kWeight1)));
  return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(1 << (kShift - 1))), kShift);
}

__attribute__((target("avx2"))) void grayRowAvx2(const std::uint8_t* src, std::uint8_t* dst, int width) {
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const std::uint8_t* p = src + 4 * x;
    const __m256i g0 = eight(p), g1 = eight(p + 32), g2 = eight(p + 64), g3 = eight(p + 96);
    // Packing works within 128-bit lanes; the final permute puts the pixels back in order.
    const __m256i w01 = _mm256_packus_epi32(g0, g1);
    const __m256i w23 = _mm256_packus_epi32(g2, g3);
    const __m256i bytes = _mm256_packus_epi16(w01, w23);
    const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), ordered);
  }
  for (; x < width; ++x) dst[x] = grayOf(src + 4 * x);
}

bool hasAvx2() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}

}  // namespace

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
  cv::Mat gray;
  grayMatrixInto(image, gray);
  return gray;
}

void grayMatrixInto(const QImage& image, cv::Mat& gray) {
  const QImage argb = premultipliedArgb(image);
  const cv::Mat bgra = bgraView(argb);
  if (bgra.empty()) {
    gray.release();
    return;
  }
  // The bytes are B, G, R, A; reading them as R, G, B, A puts the 0.299 weight on blue and the
  // 0.114 weight on red, which is the gray the measurement is defined with.
  if (!hasAvx2()) {
    cv::cvtColor(bgra, gray, cv::COLOR_RGBA2GRAY);
    return;
  }
  gray.create(bgra.rows, bgra.cols, CV_8UC1);
  for (int y = 0; y < bgra.rows; ++y) grayRowAvx2(bgra.ptr<std::uint8_t>(y), gray.ptr<std::uint8_t>(y), bgra.cols);
}

namespace {

// Sums of 4 × 4 blocks for 8 output pixels (32 input columns) of one output row.
__attribute__((target("avx2"), always_inline)) inline __m256i blockSums(const std::uint8_t* const rows[4], int x) {
  const __m256i ones8 = _mm256_set1_epi8(1);
  const __m256i ones16 = _mm256_set1_epi16(1);
  __m256i sum = _mm256_setzero_si256();
  for (int r = 0; r < 4; ++r) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[r] + x));
    sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_maddubs_epi16(v, ones8), ones16));
  }
  return sum;
}

__attribute__((target("avx2"))) void quarterRowAvx2(const std::uint8_t* const rows[4], std::uint8_t* dst, int outCols) {
  int x = 0;
  for (; x + 8 <= outCols; x += 8) {
    const __m256i sum = blockSums(rows, 4 * x);
    // sum / 16 with halves rounded to even: (sum + 7 + bit 4 of sum) >> 4.
    const __m256i odd = _mm256_and_si256(_mm256_srli_epi32(sum, 4), _mm256_set1_epi32(1));
    const __m256i q = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(7)), odd), 4);
    alignas(32) std::int32_t values[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(values), q);
    for (int i = 0; i < 8; ++i) dst[x + i] = std::uint8_t(values[i]);
  }
  for (; x < outCols; ++x) {
    int sum = 0;
    for (int r = 0; r < 4; ++r) sum += rows[r][4 * x] + rows[r][4 * x + 1] + rows[r][4 * x + 2] + rows[r][4 * x + 3];
    dst[x] = std::uint8_t((sum + 7 + ((sum >> 4) & 1)) >> 4);
  }
}

}  // namespace

void quarterSize(const cv::Mat& gray, cv::Mat& out) {
  if (gray.type() != CV_8UC1 || gray.cols % 4 != 0 || gray.rows % 4 != 0 || gray.empty() || !hasAvx2()) {
    cv::resize(gray, out, cv::Size(), 0.25, 0.25, cv::INTER_AREA);
    return;
  }
  out.create(gray.rows / 4, gray.cols / 4, CV_8UC1);
  for (int y = 0; y < out.rows; ++y) {
    const std::uint8_t* rows[4] = {gray.ptr<std::uint8_t>(4 * y), gray.ptr<std::uint8_t>(4 * y + 1),
                                   gray.ptr<std::uint8_t>(4 * y + 2), gray.ptr<std::uint8_t>(4 * y + 3)};
    quarterRowAvx2(rows, out.ptr<std::uint8_t>(y), out.cols);
  }
}

QImage imageFromBgra(const cv::Mat& bgra) {
  if (bgra.empty() || bgra.type() != CV_8UC4) return {};
  QImage image(bgra.cols, bgra.rows, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  for (int r = 0; r < bgra.rows; ++r) std::memcpy(image.scanLine(r), bgra.ptr(r), static_cast<size_t>(bgra.cols) * 4);
  return image;
}

}  // namespace rollagram::stitch
