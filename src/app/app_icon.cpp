#include "app/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace rollagram::app {

QPixmap appIconPixmap(int size, const QColor& colour, qreal pixelRatio) {
  pixelRatio = std::clamp<qreal>(pixelRatio, 1.0, 8.0);
  const int pixels = static_cast<int>(std::ceil(size * pixelRatio));
  QPixmap pixmap(pixels, pixels);
  pixmap.setDevicePixelRatio(pixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  QPen pen(colour, std::max(1.5, s / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  const double m = s * 0.12;  // margin
  const double c = s * 0.26;  // corner mark length
  const double e = s - m;
  QPainterPath corners;
  corners.moveTo(m, m + c);
  corners.lineTo(m, m);
  corners.lineTo(m + c, m);
  corners.moveTo(e - c, m);
  corners.lineTo(e, m);
  corners.lineTo(e, m + c);
  corners.moveTo(e, e - c);
  corners.lineTo(e, e);
  corners.lineTo(e - c, e);
  corners.moveTo(m + c, e);
  corners.lineTo(m, e);
  corners.lineTo(m, e - c);
  painter.drawPath(corners);
  painter.drawEllipse(QPointF(s / 2, s / 2), s * 0.17, s * 0.17);
  return pixmap;
}

QIcon appIcon() {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128}) icon.addPixmap(appIconPixmap(size, QColor(0x3d, 0x8b, 0xfd)));
  return icon;
}

}  // namespace rollagram::app
