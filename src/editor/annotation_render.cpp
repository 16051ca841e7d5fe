#include "editor/annotation_render.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace rollagram::editor {

std::optional<QColor> presetColor(int tag) {
  switch (tag) {
    case 0:
      return QColor(255, 59, 48);
    case 1:
      return QColor(255, 204, 0);
    case 2:
      return QColor(0, 122, 255);
    case 3:
      return QColor(0, 0, 0);
    default:
      return std::nullopt;
  }
}

QColor defaultAnnotationColor() { return *presetColor(0); }

int counterBadgeRadius(int imageWidth, int imageHeight) {
  const int r = std::min(imageWidth, imageHeight) / 50;
  return r <= 16 ? 16 : r;
}

double textLabelFontSize(double zoom) { return std::max(14.0, 24.0 / zoom * std::max(1.0, zoom)); }

namespace {

// Fonts are sized in points; at 72 dots per inch a point is one image pixel.
constexpr int dotsPerMeterAt72Dpi = 2835;

// A drawable copy of the image. Painting on a copy of the pixels is the same as drawing the image
// into a fresh transparent bitmap first.
QImage canvasFor(const QImage& image) {
  QImage canvas = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  canvas.detach();
  canvas.setDotsPerMeterX(dotsPerMeterAt72Dpi);
  canvas.setDotsPerMeterY(dotsPerMeterAt72Dpi);
  return canvas;
}

QImage finished(QImage canvas, const QImage& source) {
  canvas.setDotsPerMeterX(source.dotsPerMeterX());
  canvas.setDotsPerMeterY(source.dotsPerMeterY());
  return canvas;
}

// Painter in image pixels with the origin at the bottom-left pixel and y upwards.
void useBottomLeftOrigin(QPainter& painter, int height) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(0, height);
  painter.scale(1, -1);
}

QPen strokePen(const QColor& color, double width, Qt::PenCapStyle cap) {
  QPen pen(color, width, Qt::SolidLine, cap, Qt::MiterJoin);
  pen.setMiterLimit(10);
  return pen;
}

QFont boldSystemFont(double pointSize) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSizeF(pointSize);
  font.setBold(true);
  return font;
}

QSizeF measuredSize(const QFont& font, const QString& text, QPaintDevice* device) {
  const QFontMetricsF metrics(font, device);
  return metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, text).size();
}

// Draws text whose box has its bottom-left corner at `origin` (bottom-left coordinates), upright.
void drawTextAt(QPainter& painter, int height, const QString& text, QPointF origin, QSizeF size) {
  painter.resetTransform();
  painter.drawText(QRectF(origin.x(), height - origin.y() - size.height(), size.width(), size.height()),
                   Qt::AlignLeft | Qt::AlignTop, text);
}

}  // namespace

QRect drawShapeInto(QImage& canvas, AnnotationTool tool, const QColor& color, QPointF from, QPointF to, double zoom,
                    double width) {
  if (canvas.isNull() || canvas.format() != QImage::Format_ARGB32_Premultiplied) return {};
  const QPointF a = from / zoom;
  const QPointF b = to / zoom;
  const QRectF r(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));

  QPainter painter(&canvas);
  useBottomLeftOrigin(painter, canvas.height());
  switch (tool) {
    case AnnotationTool::arrow: {
      painter.setPen(strokePen(color, width, Qt::FlatCap));
      painter.drawLine(a, b);
      const QPointF d = b - a;
      const double len = std::max(1.0, std::hypot(d.x(), d.y()));
      const QPointF u = d / len;
      const QPointF m = b - arrowHeadLength * u;
      const QPointF side = arrowHeadHalfWidth * QPointF(u.y(), -u.x());
      QPainterPath head;
      head.setFillRule(Qt::WindingFill);
      head.addPolygon(QPolygonF({b, m + side, m - side}));
      head.closeSubpath();
      painter.fillPath(head, color);
      break;
    }
    case AnnotationTool::rect:
      painter.fillRect(r, QColor::fromRgbF(1.0f, 0.8f, 0.0f, 0.2f));
      painter.setPen(strokePen(color, width, Qt::FlatCap));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(r);
      break;
    case AnnotationTool::ellipse: {
      QPainterPath oval;
      oval.addEllipse(r);
      painter.fillPath(oval, QColor::fromRgbF(0.2f, 0.8f, 1.0f, 0.15f));
      painter.strokePath(oval, strokePen(color, width, Qt::FlatCap));
      break;
    }
    case AnnotationTool::line:
      painter.setPen(strokePen(color, width, Qt::RoundCap));
      painter.drawLine(a, b);
      break;
    case AnnotationTool::brush:
      painter.setPen(strokePen(color, width + 1, Qt::RoundCap));
      painter.drawLine(a, b);
      break;
    case AnnotationTool::none:
    case AnnotationTool::text:
    case AnnotationTool::counter:
      return {};
  }
  painter.end();
  // Wide enough for mitred corners, round caps, the arrow head and antialiasing.
  const double margin = std::abs(width) + arrowHeadLength + 2;
  const QRectF touched = r.adjusted(-margin, -margin, margin, margin);
  const QRect up = touched.toAlignedRect();
  return QRect(up.x(), canvas.height() - up.y() - up.height(), up.width(), up.height()).intersected(canvas.rect());
}

QImage renderShape(const QImage& image, AnnotationTool tool, const QColor& color, QPointF from, QPointF to, double zoom,
                   double width) {
  if (image.isNull()) return image;
  QImage canvas = canvasFor(image);
  if (canvas.isNull()) return image;
  drawShapeInto(canvas, tool, color, from, to, zoom, width);
  return finished(canvas, image);
}

QImage renderCounterBadge(const QImage& image, int number, QPointF point, double zoom) {
  if (image.isNull()) return image;
  QImage canvas = canvasFor(image);
  if (canvas.isNull()) return image;
  const QPointF c = point / zoom;
  const int r = counterBadgeRadius(image.width(), image.height());

  QPainter painter(&canvas);
  useBottomLeftOrigin(painter, canvas.height());
  QPainterPath circle;
  circle.addEllipse(c, r, r);
  painter.fillPath(circle, QColor::fromRgbF(0.95f, 0.3f, 0.2f, 1.0f));
  painter.strokePath(circle, QPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.9f), 2));

  const QString label = QString::number(number);
  const QFont font = boldSystemFont(1.1 * r);
  painter.setFont(font);
  painter.setPen(Qt::white);
  const QSizeF size = measuredSize(font, label, &canvas);
  drawTextAt(painter, canvas.height(), label, QPointF(c.x() - size.width() / 2, c.y() - size.height() / 2), size);
  painter.end();
  return finished(canvas, image);
}

QImage renderTextLabel(const QImage& image, const QString& text, QPointF point, double zoom) {
  if (image.isNull()) return image;
  QImage canvas = canvasFor(image);
  if (canvas.isNull()) return image;
  const double x = point.x() / zoom;
  const double y = point.y() / zoom;
  const QFont font = boldSystemFont(textLabelFontSize(zoom));
  const QSizeF size = measuredSize(font, text, &canvas);
  const double tw = size.width();
  const double th = size.height();

  QPainter painter(&canvas);
  useBottomLeftOrigin(painter, canvas.height());
  QPainterPath background;
  background.addRoundedRect(QRectF(x, y - th - 4, tw + 10, th + 6), 4, 4);
  painter.fillPath(background, QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.7f));

  painter.setFont(font);
  painter.setPen(Qt::white);
  drawTextAt(painter, canvas.height(), text, QPointF(x + 4, y - th - 2), size);
  painter.end();
  return finished(canvas, image);
}

}  // namespace rollagram::editor
