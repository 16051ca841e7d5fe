#include "editor/result_geometry.h"

#include <algorithm>
#include <cmath>

namespace rollagram::editor {

QSizeF resultWindowSize(std::optional<QRectF> visibleFrame) {
  const QRectF frame = visibleFrame.value_or(QRectF(0, 0, 1440, 900));
  return QSizeF(std::max(820.0, 0.62 * frame.width()), 0.9 * frame.height());
}

double fittingZoom(double availableWidth, double imageWidth) {
  if (!(imageWidth > 0)) return maxFitZoom;
  return std::clamp(availableWidth / imageWidth, minResultZoom, maxFitZoom);
}

double initialResultZoom(double windowWidth, double imageWidth) { return fittingZoom(windowWidth - 4, imageWidth); }

double zoomedIn(double zoom) { return std::min(maxResultZoom, zoom * zoomStep); }

double zoomedOut(double zoom) { return std::max(minResultZoom, zoom / zoomStep); }

QString zoomLabelText(double zoom) { return QStringLiteral("%1%").arg(qint64(std::trunc(zoom * 100))); }

QString resultWindowTitle(QSize imageSize) {
  return QStringLiteral("%1×%2").arg(imageSize.width()).arg(imageSize.height());
}

ZoomLayout zoomLayout(QSizeF imageSize, double zoom, QSizeF visibleSize) {
  const QSizeF s = imageSize * zoom;
  const QSizeF d(std::max(s.width(), visibleSize.width()), std::max(s.height(), visibleSize.height()));
  return {d, QRectF(QPointF((d.width() - s.width()) / 2, (d.height() - s.height()) / 2), s)};
}

bool startsDragOut(QPointF down, QPointF now) {
  return std::abs(now.x() - down.x()) > dragOutThreshold || std::abs(now.y() - down.y()) > dragOutThreshold;
}

}  // namespace rollagram::editor
