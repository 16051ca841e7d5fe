#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

namespace rollagram::overlays {

inline constexpr QSize kPreviewSize(240, 204);
inline constexpr int kPreviewMargin = 20;

// Where the preview window goes on a screen (all in top-left pixels): the first corner of
// `available`, 20 pixels in, that stays clear of `region` (the captured region and its frame),
// trying bottom-right, bottom-left, top-right, top-left. When every corner overlaps, bottom-right.
QRect previewPlacement(const QRect& available, const QRect& region);

// Which preview images are drawn: the first three, then every third.
bool previewDrawsFrame(int frameCount);
// The preview's copy of a frame: at most 480 pixels on a side, never enlarged.
QSize previewImageSize(QSize imageSize);

// "%02d:%02d" of whole seconds.
QString minutesAndSeconds(double seconds);

// The recording border's 3-pixel line fills its window's outer ring: the window is the region
// grown by the line width, so not one pixel of the line falls inside the recorded region (a root
// grab would record it).
inline constexpr int kBorderLineWidth = 3;
QRect borderWindowRect(const QRect& region);

}  // namespace rollagram::overlays
