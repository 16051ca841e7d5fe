#pragma once

#include <QImage>
#include <vector>

namespace rollagram::bench {

// SSIM of the luma of two same-sized images (Wang et al. 2004: 11×11 Gaussian window, σ 1.5,
// K1 0.01, K2 0.03), averaged over the image.
double ssim(const QImage& a, const QImage& b);
// PSNR of the R, G and B channels of two same-sized images, in dB (capped at 100 for equal images).
double psnr(const QImage& a, const QImage& b);

// Mean and minimum SSIM of a decoded animation against its source frames: frame for frame when
// the counts agree, otherwise the decoded frame on screen at k × frameSeconds for source frame k.
struct SequenceSSIM {
  double mean = 0;
  double min = 0;
  double psnr = 0;  // mean over frames of the PSNR of R, G and B together, in dB
};
SequenceSSIM sequenceSSIM(const std::vector<QImage>& source, double frameSeconds, const std::vector<QImage>& shown,
                          const std::vector<int>& delaysCentiseconds);

}  // namespace rollagram::bench
