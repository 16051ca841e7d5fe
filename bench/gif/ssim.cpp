#include "ssim.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace rollagram::bench {

namespace {

cv::Mat luma(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  cv::Mat y(rgb.height(), rgb.width(), CV_32F);
  for (int r = 0; r < rgb.height(); ++r) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(r));
    auto* out = y.ptr<float>(r);
    for (int c = 0; c < rgb.width(); ++c) {
      out[c] = 0.299f * qRed(line[c]) + 0.587f * qGreen(line[c]) + 0.114f * qBlue(line[c]);
    }
  }
  return y;
}

}  // namespace

double ssim(const QImage& a, const QImage& b) {
  const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
  const cv::Mat x = luma(a), y = luma(b);
  auto blur = [](const cv::Mat& m) {
    cv::Mat out;
    cv::GaussianBlur(m, out, cv::Size(11, 11), 1.5);
    return out;
  };
  const cv::Mat mx = blur(x), my = blur(y);
  const cv::Mat mx2 = mx.mul(mx), my2 = my.mul(my), mxy = mx.mul(my);
  const cv::Mat sx2 = blur(x.mul(x)) - mx2, sy2 = blur(y.mul(y)) - my2, sxy = blur(x.mul(y)) - mxy;
  cv::Mat numerator = (2 * mxy + c1).mul(2 * sxy + c2);
  cv::Mat denominator = (mx2 + my2 + c1).mul(sx2 + sy2 + c2);
  cv::Mat map;
  cv::divide(numerator, denominator, map);
  return cv::mean(map)[0];
}

double psnr(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  double squared = 0;
  for (int r = 0; r < x.height(); ++r) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(r));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(r));
    for (int c = 0; c < x.width(); ++c) {
      const int dr = qRed(p[c]) - qRed(q[c]), dg = qGreen(p[c]) - qGreen(q[c]), db = qBlue(p[c]) - qBlue(q[c]);
      squared += dr * dr + dg * dg + db * db;
    }
  }
  const double mse = squared / (3.0 * x.width() * x.height());
  return mse == 0 ? 100.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

SequenceSSIM sequenceSSIM(const std::vector<QImage>& source, double frameSeconds, const std::vector<QImage>& shown,
                          const std::vector<int>& delays) {
  SequenceSSIM result{0, 1};
  if (source.empty() || shown.empty()) return SequenceSSIM{0, 0};
  // Same count: frame for frame (a GIF's rounded delays say nothing about its pictures).
  if (shown.size() == source.size()) {
    result.mean = 0;
    for (std::size_t k = 0; k < source.size(); ++k) {
      const double value = ssim(source[k], shown[k]);
      result.psnr += psnr(source[k], shown[k]) / source.size();
      result.mean += value;
      result.min = std::min(result.min, value);
    }
    result.mean /= source.size();
    return result;
  }
  std::vector<double> starts;  // centiseconds
  double t = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    starts.push_back(t);
    t += i < delays.size() ? delays[i] : 0;
  }
  for (std::size_t k = 0; k < source.size(); ++k) {
    const double at = k * frameSeconds * 100 + 0.5;
    const std::size_t index = std::upper_bound(starts.begin(), starts.end(), at) - starts.begin() - 1;
    const QImage& decoded = shown[std::min(index, shown.size() - 1)];
    const double value = ssim(source[k], decoded);
    result.psnr += psnr(source[k], decoded) / source.size();
    result.mean += value;
    result.min = std::min(result.min, value);
  }
  result.mean /= source.size();
  return result;
}

}  // namespace rollagram::bench
