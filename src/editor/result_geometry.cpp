#include "editor/result_geometry.h"

#include <algorithm>
#include <cmath>

namespace rollagram::editor {

ResultWindowFit resultWindowFit(QSize image, QSizeF screen, int minimumWidth, int chromeHeight, int scrollBar) {
  const int maxWidth = int(0.9 * screen.width());
  const int maxHeight = int(0.9 * screen.height());
  const int frame = chromeHeight - int(resultToolbarHeight);
  auto fit = [&](bool scrolls) {
    const int bar = scrolls ? scrollBar : 0;
    const int width = std::max(std::min(image.width() + frame + bar, maxWidth), std::min(minimumWidth, maxWidth));
    const double zoom = fittingZoom(width - frame - bar, image.width());
    const int height = int(std::ceil(image.height() * zoom - 1e-9)) + chromeHeight;
    return ResultWindowFit{QSize(width, std::min(height, maxHeight)), zoom};
  };
  const ResultWindowFit plain = fit(false);
  // Only an image still too tall at its fitted zoom needs the scroll bar (and room for it).
  if (int(std::ceil(image.height() * plain.zoom - 1e-9)) + chromeHeight <= maxHeight) return plain;
  return fit(true);
}

double fittingZoom(double availableWidth, double imageWidth) {
  if (!(imageWidth > 0)) return maxFitZoom;
  return std::clamp(availableWidth / imageWidth, minResultZoom, maxFitZoom);
}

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
