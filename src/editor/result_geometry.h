#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <optional>

namespace rollagram::editor {

inline constexpr double minResultZoom = 0.1;
inline constexpr double maxFitZoom = 1.0;
inline constexpr double maxResultZoom = 4.0;
inline constexpr double zoomStep = 1.25;
inline constexpr double resultToolbarHeight = 44.0;
// A press must move further than this (points, on either axis) before the image is dragged out.
inline constexpr double dragOutThreshold = 5.0;

// The result window for an image: the image at natural size under the toolbar (`chromeHeight`
// is the toolbar's height and the frames), at least `minimumWidth` (the toolbar's) and at most
// 90 % of the screen's visible `screen`. An image wider than that is fitted to the width, and
// one taller gets a vertical scroll bar of `scrollBar` beside it.
struct ResultWindowFit {
  QSize size;
  double zoom;
};
ResultWindowFit resultWindowFit(QSize image, QSizeF screen, int minimumWidth, int chromeHeight, int scrollBar);

// Zoom that fits the image's width into `availableWidth`, never above natural size nor below 10 %.
double fittingZoom(double availableWidth, double imageWidth);
double zoomedIn(double zoom);
double zoomedOut(double zoom);
// "100%": the integer part of the percentage.
QString zoomLabelText(double zoom);
// The window title after the image changed size, e.g. "1280×2400".
QString resultWindowTitle(QSize imageSize);

// Where the zoomed image lies: the document is at least the visible area, and an image smaller than
// it is centred (origin bottom-left, y up).
struct ZoomLayout {
  QSizeF documentSize;
  QRectF imageFrame;
};
ZoomLayout zoomLayout(QSizeF imageSize, double zoom, QSizeF visibleSize);

// Whether a press that started at `down` has moved far enough to start a drag-out.
bool startsDragOut(QPointF down, QPointF now);

}  // namespace rollagram::editor
