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

void useFontPoints(QImage& pixels) {
  pixels.setDotsPerMeterX(dotsPerMeterAt72Dpi);
  pixels.setDotsPerMeterY(dotsPerMeterAt72Dpi);
}

// What text is measured against: any device at 72 dots per inch.
QPaintDevice* fontPointDevice() {
  static QImage device = [] {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    useFontPoints(image);
    return image;
  }();
  return &device;
}

// A drawable copy of the image. Painting on a copy of the pixels is the same as drawing the image
// into a fresh transparent bitmap first.
QImage canvasFor(const QImage& image) {
  QImage canvas = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  canvas.detach();
  return canvas;
}

// Painter in image pixels with the origin at the bottom-left pixel and y upwards.
void useBottomLeftOrigin(QPainter& painter, const ImagePiece& piece) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setTransform(QTransform(1, 0, 0, -1, -piece.rect.x(), piece.imageSize.height() - piece.rect.y()));
}

// Painter in stored pixels (top-left origin, y down).
void useStoredOrigin(QPainter& painter, const ImagePiece& piece) {
  painter.setTransform(QTransform::fromTranslate(-piece.rect.x(), -piece.rect.y()));
}

// A rectangle in bottom-left image pixels as the stored pixels it touches, within the image.
QRect storedRect(const QRectF& up, QSize imageSize) {
  const QRect aligned = up.toAlignedRect();
  return QRect(aligned.x(), imageSize.height() - aligned.y() - aligned.height(), aligned.width(), aligned.height())
      .intersected(QRect(QPoint(0, 0), imageSize));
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

QSizeF measuredSize(const QFont& font, const QString& text) {
  const QFontMetricsF metrics(font, fontPointDevice());
  return metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, text).size();
}

// Draws text whose box has its bottom-left corner at `origin` (bottom-left coordinates), upright.
void drawTextAt(QPainter& painter, const ImagePiece& piece, const QString& text, QPointF origin, QSizeF size) {
  useStoredOrigin(painter, piece);
  painter.drawText(
      QRectF(origin.x(), piece.imageSize.height() - origin.y() - size.height(), size.width(), size.height()),
      Qt::AlignLeft | Qt::AlignTop, text);
}

QRectF shapeRect(QPointF a, QPointF b) {
  return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
}

// The badge's label, its size and its disc, in bottom-left image pixels.
struct BadgeLayout {
  QString label;
  QFont font;
  QPointF centre;
  int radius;
  QSizeF labelSize;
};

BadgeLayout badgeLayout(QSize imageSize, int number, QPointF point, double zoom) {
  BadgeLayout badge;
  badge.label = QString::number(number);
  badge.centre = point / zoom;
  badge.radius = counterBadgeRadius(imageSize.width(), imageSize.height());
  badge.font = boldSystemFont(1.1 * badge.radius);
  badge.labelSize = measuredSize(badge.font, badge.label);
  return badge;
}

struct LabelLayout {
  QFont font;
  QPointF corner;
  QSizeF size;
  QRectF background;
};

LabelLayout labelLayout(const QString& text, QPointF point, double zoom) {
  LabelLayout label;
  label.corner = point / zoom;
  label.font = boldSystemFont(textLabelFontSize(zoom));
  label.size = measuredSize(label.font, text);
  label.background = QRectF(label.corner.x(), label.corner.y() - label.size.height() - 4, label.size.width() + 10,
                            label.size.height() + 6);
  return label;
}

}  // namespace

ImagePiece pieceOf(QImage& image, const QRect& rect) {
  const QRect r = rect.intersected(image.rect());
  if (r.isEmpty() || image.format() != QImage::Format_ARGB32_Premultiplied) return {QImage(), r, image.size()};
  uchar* first = image.bits() + qsizetype(r.y()) * image.bytesPerLine() + qsizetype(r.x()) * 4;
  QImage pixels(first, r.width(), r.height(), image.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
  useFontPoints(pixels);
  return {pixels, r, image.size()};
}

ImagePiece copiedPiece(const QImage& image, const QRect& rect) {
  const QRect r = rect.intersected(image.rect());
  if (r.isEmpty()) return {QImage(), r, image.size()};
  QImage pixels = image.copy(r).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  useFontPoints(pixels);
  return {pixels, r, image.size()};
}

QRect shapeBounds(QSize imageSize, AnnotationTool tool, QPointF from, QPointF to, double zoom, double width) {
  if (tool == AnnotationTool::none || tool == AnnotationTool::text || tool == AnnotationTool::counter) return {};
  // Wide enough for mitred corners, round caps, the arrow head and antialiasing.
  const double margin = std::abs(width) + arrowHeadLength + 2;
  return storedRect(shapeRect(from / zoom, to / zoom).adjusted(-margin, -margin, margin, margin), imageSize);
}

void paintShape(ImagePiece& piece, AnnotationTool tool, const QColor& color, QPointF from, QPointF to, double zoom,
                double width) {
  if (piece.pixels.isNull()) return;
  const QPointF a = from / zoom;
  const QPointF b = to / zoom;
  const QRectF r = shapeRect(a, b);

  QPainter painter(&piece.pixels);
  useBottomLeftOrigin(painter, piece);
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
      break;
  }
}

QImage renderShape(const QImage& image, AnnotationTool tool, const QColor& color, QPointF from, QPointF to, double zoom,
                   double width) {
  if (image.isNull()) return image;
  QImage canvas = canvasFor(image);
  if (canvas.isNull()) return image;
  ImagePiece piece = pieceOf(canvas, shapeBounds(canvas.size(), tool, from, to, zoom, width));
  paintShape(piece, tool, color, from, to, zoom, width);
  return canvas;
}

QRect counterBadgeBounds(QSize imageSize, int number, QPointF point, double zoom) {
  const BadgeLayout badge = badgeLayout(imageSize, number, point, zoom);
  const double r = badge.radius + 2;  // the ring's outer half and antialiasing
  const QRectF disc(badge.centre.x() - r, badge.centre.y() - r, 2 * r, 2 * r);
  const QSizeF s = badge.labelSize;
  const QRectF label(badge.centre.x() - s.width() / 2, badge.centre.y() - s.height() / 2, s.width(), s.height());
  return storedRect(disc.united(label.adjusted(-2, -2, 2, 2)), imageSize);
}

void paintCounterBadge(ImagePiece& piece, int number, QPointF point, double zoom) {
  if (piece.pixels.isNull()) return;
  const BadgeLayout badge = badgeLayout(piece.imageSize, number, point, zoom);
  const double r = badge.radius;

  QPainter painter(&piece.pixels);
  useBottomLeftOrigin(painter, piece);
  QPainterPath circle;
  circle.addEllipse(badge.centre, r, r);
  painter.fillPath(circle, QColor::fromRgbF(0.95f, 0.3f, 0.2f, 1.0f));
  painter.strokePath(circle, QPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.9f), 2));

  painter.setFont(badge.font);
  painter.setPen(Qt::white);
  const QSizeF size = badge.labelSize;
  drawTextAt(painter, piece, badge.label,
             QPointF(badge.centre.x() - size.width() / 2, badge.centre.y() - size.height() / 2), size);
}

QImage renderCounterBadge(const QImage& image, int number, QPointF point, double zoom) {
  if (image.isNull()) return image;
  QImage canvas = canvasFor(image);
  if (canvas.isNull()) return image;
  ImagePiece piece = pieceOf(canvas, counterBadgeBounds(canvas.size(), number, point, zoom));
  paintCounterBadge(piece, number, point, zoom);
  return canvas;
}

QRect textLabelBounds(QSize imageSize, const QString& text, QPointF point, double zoom) {
  return storedRect(labelLayout(text, point, zoom).background.adjusted(-2, -2, 2, 2), imageSize);
}

void paintTextLabel(ImagePiece& piece, const QString& text, QPointF point, double zoom) {
  if (piece.pixels.isNull()) return;
  const LabelLayout label = labelLayout(text, point, zoom);

  QPainter painter(&piece.pixels);
  useBottomLeftOrigin(painter, piece);
  QPainterPath background;
  background.addRoundedRect(label.background, 4, 4);
  painter.fillPath(background, QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.7f));

  painter.setFont(label.font);
  painter.setPen(Qt::white);
  drawTextAt(painter, piece, text, QPointF(label.corner.x() + 4, label.corner.y() - label.size.height() - 2),
             label.size);
}

QImage renderTextLabel(const QImage& image, const QString& text, QPointF point, double zoom) {
  if (image.isNull()) return image;
  QImage canvas = canvasFor(image);
  if (canvas.isNull()) return image;
  ImagePiece piece = pieceOf(canvas, textLabelBounds(canvas.size(), text, point, zoom));
  paintTextLabel(piece, text, point, zoom);
  return canvas;
}

}  // namespace rollagram::editor
