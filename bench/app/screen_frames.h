#pragma once

#include <QImage>
#include <vector>

#include "support/document_fixture.h"

namespace rollagram::bench {

// The frame set the PNG measurements share: 30 frames of 1920×1080 screen content (a rendered
// document of text, code, tables and pictures under a header band, beside a side column, with a
// scrollbar), cut at uneven steps of 430–610 rows, the way a wheel-scrolled page moves between grabs.
inline constexpr int kFrameWidth = 1920;
inline constexpr int kFrameHeight = 1080;
inline constexpr int kFrameCount = 30;

struct ScreenFrames {
  support::Document document;
  std::vector<int> offsets;  // content row at the top of each frame

  std::vector<QImage> frames() const { return document.frames(kFrameHeight, offsets); }
  // The ideal join of all frames: what `rollagram stitch` should write for them.
  QImage stitched() const { return document.expectedStitch(kFrameHeight, offsets); }
};

// Renders the document (a few seconds; needs or makes a QGuiApplication). `dark` picks the dark theme.
ScreenFrames renderScreenFrames(bool dark = false);

// The stitched page of `frames` with every picture block replaced by a photograph-like texture
// (soft shapes at several scales and sensor grain): the worst case for a writer tuned to text.
QImage withPhotos(const ScreenFrames& frames);

}  // namespace rollagram::bench
