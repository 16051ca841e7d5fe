#pragma once

#include <QImage>
#include <string>
#include <vector>

namespace rollagram::stitch::testing {

// A pair of frames of one region, the later one taken after the content moved up by trueOffset
// rows (0 when nothing moved), and the prediction the caller would make.
struct FramePair {
  std::string name;
  QImage earlier;
  QImage later;
  int trueOffset = 0;
  int prediction = 0;
};

// Real-looking pairs: rendered documents (light, dark, HiDPI, with a fixed header) at good and bad
// predictions, plus flat, repetitive, near-static and odd-width content.
std::vector<FramePair> realLookingPairs();

// Two frames cut from one rendered document, `width` × `height` pixels.
FramePair documentPair(int width, int height, double deviceScale, int trueOffset, int prediction, unsigned seed = 1);

QImage solid(int width, int height, QRgb colour);

}  // namespace rollagram::stitch::testing
