#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

namespace rollagram::testing {

// A GIF file as giflib reads it back (DGifOpenFileName + DGifSlurp), with every frame
// composited the way a viewer shows it.
struct DecodedGIF {
  QByteArray signature;  // "GIF89a"
  QSize screen;
  std::optional<int> loopCount;  // from the NETSCAPE2.0 extension
  std::vector<int> delays;       // centiseconds
  std::vector<int> disposals;
  std::vector<int> transparentIndexes;  // -1 for none
  std::vector<QRect> rects;             // each image's own rectangle
  std::vector<QImage> shown;            // the canvas after each frame (Format_RGB32)
};

std::optional<DecodedGIF> readGIF(const QString& path);

}  // namespace rollagram::testing
