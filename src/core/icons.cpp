#include "core/icons.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <array>
#include <utility>

namespace rollagram::core {

namespace {

// Paths are laid out on a 24 × 24 grid (y down) and scaled to the box they are painted in.
constexpr qreal kGrid = 24.0;
constexpr qreal kStroke = 1.8;

QPainterPath polyline(std::initializer_list<QPointF> points) {
  QPainterPath path;
  bool first = true;
  for (const QPointF& p : points) {
    if (first) {
      path.moveTo(p);
      first = false;
    } else {
      path.lineTo(p);
    }
  }
  return path;
}

void magnifier(QPainter& p, bool plus) {
  p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
  p.drawLine(QPointF(15, 15), QPointF(21, 21));
  p.drawLine(QPointF(7, 10), QPointF(13, 10));
  if (plus) p.drawLine(QPointF(10, 7), QPointF(10, 13));
}

void arrowHead(QPainter& p, QPointF tip, QPointF from, qreal length) {
  const QLineF shaft(tip, from);
  QLineF side1 = QLineF::fromPolar(length, shaft.angle() + 35).translated(tip);
  QLineF side2 = QLineF::fromPolar(length, shaft.angle() - 35).translated(tip);
  p.drawPath(polyline({side1.p2(), tip, side2.p2()}));
}

void pencil(QPainter& p) {
  p.drawPath(polyline({{4, 20}, {5, 15.5}, {16, 4.5}, {19.5, 8}, {8.5, 19}, {4, 20}}));
  p.drawLine(QPointF(13.5, 7), QPointF(17, 10.5));
}

void draw(QPainter& p, Glyph glyph, const QColor& color) {
  QPen pen(color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (glyph) {
    case Glyph::zoomOut:
      magnifier(p, false);
      break;
    case Glyph::zoomIn:
      magnifier(p, true);
      break;
    case Glyph::fit:
      p.drawLine(QPointF(5, 19), QPointF(19, 5));
      arrowHead(p, {19, 5}, {5, 19}, 6);
      arrowHead(p, {5, 19}, {19, 5}, 6);
      break;
    case Glyph::crop:
      p.drawPath(polyline({{7, 2}, {7, 17}, {22, 17}}));
      p.drawPath(polyline({{2, 7}, {17, 7}, {17, 22}}));
      break;
    case Glyph::mosaic:
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
          if ((row + column) % 2 == 0) p.drawRect(QRectF(3 + column * 6, 3 + row * 6, 6, 6));
        }
      }
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(3, 3, 18, 18));
      break;
    case Glyph::arrow:
      p.drawLine(QPointF(4, 20), QPointF(19, 5));
      arrowHead(p, {19, 5}, {4, 20}, 8);
      break;
    case Glyph::rectangle:
      p.drawRoundedRect(QRectF(3.5, 5.5, 17, 13), 1.5, 1.5);
      break;
    case Glyph::ellipse:
      p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
      break;
    case Glyph::line:
      p.drawLine(QPointF(4, 20), QPointF(20, 4));
      break;
    case Glyph::pencil:
      pencil(p);
      break;
    case Glyph::text:
      pen.setWidthF(2.4);
      p.setPen(pen);
      p.drawLine(QPointF(5, 5), QPointF(19, 5));
      p.drawLine(QPointF(12, 5), QPointF(12, 20));
      break;
    case Glyph::number:
      p.drawEllipse(QPointF(12, 12), 9, 9);
      p.drawPath(polyline({{9.5, 9}, {12.5, 7}, {12.5, 17}}));
      p.drawLine(QPointF(9.5, 17), QPointF(15.5, 17));
      break;
    case Glyph::lineWidth:
      for (const auto& [y, width] : std::array<std::pair<qreal, qreal>, 3>{{{5, 1.2}, {11, 2.4}, {18, 4}}}) {
        pen.setWidthF(width);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawLine(QPointF(3, y), QPointF(21, y));
      }
      break;
    case Glyph::pin:
      p.drawPath(polyline({{9, 3}, {15, 3}}));
      p.drawPath(polyline({{10, 3}, {10, 9}, {6.5, 13.5}, {17.5, 13.5}, {14, 9}, {14, 3}}));
      p.drawLine(QPointF(12, 13.5), QPointF(12, 21));
      break;
    case Glyph::copy:
      p.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
      p.drawPath(polyline({{16, 5}, {16, 3}, {4, 3}, {4, 17}, {6, 17}}));
      break;
    case Glyph::save:
      p.drawLine(QPointF(12, 3), QPointF(12, 15));
      arrowHead(p, {12, 15}, {12, 3}, 6);
      p.drawPath(polyline({{4, 15}, {4, 20.5}, {20, 20.5}, {20, 15}}));
      break;
    case Glyph::close:
      p.drawLine(QPointF(6, 6), QPointF(18, 18));
      p.drawLine(QPointF(18, 6), QPointF(6, 18));
      break;
    case Glyph::stop:
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawRoundedRect(QRectF(6, 6, 12, 12), 1.5, 1.5);
      break;
    case Glyph::camera:
      p.drawPath(polyline({{3, 8}, {8, 8}, {9.5, 5}, {14.5, 5}, {16, 8}, {21, 8}, {21, 19}, {3, 19}, {3, 8}}));
      p.drawEllipse(QPointF(12, 13), 3.5, 3.5);
      break;
    case Glyph::clipboard:
      p.drawRoundedRect(QRectF(5, 4.5, 14, 17), 2, 2);
      p.setBrush(color);
      p.drawRoundedRect(QRectF(9, 2.5, 6, 4), 1, 1);
      p.setBrush(Qt::NoBrush);
      p.drawLine(QPointF(8.5, 11), QPointF(15.5, 11));
      p.drawLine(QPointF(8.5, 15), QPointF(13.5, 15));
      break;
    case Glyph::refresh: {
      const QRectF circle(4.5, 4.5, 15, 15);
      QPainterPath upper;
      upper.arcMoveTo(circle, 20);
      upper.arcTo(circle, 20, 150);
      QPainterPath lower;
      lower.arcMoveTo(circle, 200);
      lower.arcTo(circle, 200, 150);
      p.drawPath(upper);
      p.drawPath(lower);
      // Heads at the arcs' ends point along the turning direction.
      p.setBrush(color);
      p.drawPolygon(QPolygonF({upper.currentPosition() + QPointF(-3, -1.5), upper.currentPosition() + QPointF(2, -3),
                               upper.currentPosition() + QPointF(1, 3)}));
      p.drawPolygon(QPolygonF({lower.currentPosition() + QPointF(3, 1.5), lower.currentPosition() + QPointF(-2, 3),
                               lower.currentPosition() + QPointF(-1, -3)}));
      break;
    }
    case Glyph::mouse:
      p.drawRoundedRect(QRectF(6.5, 3, 11, 18), 5.5, 5.5);
      p.drawLine(QPointF(12, 6.5), QPointF(12, 10));
      break;
    case Glyph::recognizeText:
      // A scan frame around a letter T.
      p.drawPath(polyline({{3, 8}, {3, 3}, {8, 3}}));
      p.drawPath(polyline({{16, 3}, {21, 3}, {21, 8}}));
      p.drawPath(polyline({{21, 16}, {21, 21}, {16, 21}}));
      p.drawPath(polyline({{8, 21}, {3, 21}, {3, 16}}));
      p.drawLine(QPointF(8, 8), QPointF(16, 8));
      p.drawLine(QPointF(12, 8), QPointF(12, 17));
      break;
    case Glyph::record:
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawEllipse(QPointF(12, 12), 7, 7);
      break;
    case Glyph::scissors:
      p.drawEllipse(QPointF(6.5, 17.5), 3, 3);
      p.drawEllipse(QPointF(17.5, 17.5), 3, 3);
      p.drawLine(QPointF(8.5, 15), QPointF(18, 3));
      p.drawLine(QPointF(15.5, 15), QPointF(6, 3));
      break;
    case Glyph::hourglass:
      p.drawLine(QPointF(6, 3), QPointF(18, 3));
      p.drawLine(QPointF(6, 21), QPointF(18, 21));
      p.drawPath(polyline({{7.5, 3}, {7.5, 7}, {12, 12}, {16.5, 7}, {16.5, 3}}));
      p.drawPath(polyline({{7.5, 21}, {7.5, 17}, {12, 12}, {16.5, 17}, {16.5, 21}}));
      break;
    case Glyph::warning:
      p.drawPath(polyline({{12, 3}, {22, 20.5}, {2, 20.5}, {12, 3}}));
      p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
      p.setBrush(color);
      p.setPen(Qt::NoPen);
      p.drawEllipse(QPointF(12, 17.3), 1.2, 1.2);
      break;
  }
}

class DrawnIconEngine : public QIconEngine {
 public:
  DrawnIconEngine(Glyph glyph, QColor color) : glyph_(glyph), color_(color) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    QColor color = color_.isValid() ? color_ : QGuiApplication::palette().color(QPalette::ButtonText);
    if (mode == QIcon::Disabled) color.setAlphaF(color.alphaF() * 0.35f);
    paintGlyph(*painter, QRectF(rect), glyph_, color);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
  }

  QIconEngine* clone() const override { return new DrawnIconEngine(glyph_, color_); }
  QString key() const override { return QStringLiteral("rollagram-drawn"); }

 private:
  Glyph glyph_;
  QColor color_;
};

}  // namespace

void paintGlyph(QPainter& painter, const QRectF& box, Glyph glyph, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  const qreal side = std::min(box.width(), box.height());
  painter.translate(box.x() + (box.width() - side) / 2, box.y() + (box.height() - side) / 2);
  painter.scale(side / kGrid, side / kGrid);
  draw(painter, glyph, color);
  painter.restore();
}

QIcon drawnIcon(Glyph glyph, const QColor& color) { return QIcon(new DrawnIconEngine(glyph, color)); }

SymbolText splitLeadingSymbol(const QString& text) {
  static const QHash<char32_t, Glyph> pictographs{
      {U'📷', Glyph::camera},        {U'📋', Glyph::clipboard}, {U'🔄', Glyph::refresh},  {U'🖱', Glyph::mouse},
      {U'🔤', Glyph::recognizeText}, {U'⏺', Glyph::record},  {U'✂', Glyph::scissors}, {U'⏳', Glyph::hourglass},
      {U'⚠', Glyph::warning},       {U'📌', Glyph::pin},
  };
  SymbolText result;
  result.text = text;
  if (text.isEmpty()) return result;
  const char32_t first = text.at(0).isHighSurrogate() && text.size() > 1
                             ? QChar::surrogateToUcs4(text.at(0), text.at(1))
                             : char32_t(text.at(0).unicode());
  const auto found = pictographs.constFind(first);
  if (found == pictographs.constEnd()) return result;
  qsizetype rest = QChar::requiresSurrogates(first) ? 2 : 1;
  // The emoji presentation selector and the space belong to the pictograph.
  if (rest < text.size() && text.at(rest) == QChar(0xFE0F)) ++rest;
  while (rest < text.size() && text.at(rest) == QLatin1Char(' ')) ++rest;
  result.hasGlyph = true;
  result.glyph = *found;
  result.text = text.mid(rest);
  return result;
}

void paintSymbolText(QPainter& painter, const QRectF& box, int alignment, const QString& text, const QColor& color) {
  const SymbolText split = splitLeadingSymbol(text);
  const QFontMetricsF metrics(painter.font());
  const qreal iconSide = split.hasGlyph ? metrics.height() : 0;
  const qreal gap = split.hasGlyph ? metrics.horizontalAdvance(QLatin1Char(' ')) : 0;
  const qreal width = iconSide + gap + metrics.horizontalAdvance(split.text);
  qreal x = box.left();
  if (alignment & Qt::AlignHCenter) x = box.center().x() - width / 2;
  if (alignment & Qt::AlignRight) x = box.right() - width;
  if (split.hasGlyph) {
    paintGlyph(painter, QRectF(x, box.center().y() - iconSide / 2, iconSide, iconSide), split.glyph, color);
  }
  painter.save();
  painter.setPen(color);
  painter.drawText(QRectF(x + iconSide + gap, box.top(), width - iconSide - gap + 1, box.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, split.text);
  painter.restore();
}

qreal symbolTextWidth(const QFont& font, const QString& text) {
  const SymbolText split = splitLeadingSymbol(text);
  const QFontMetricsF metrics(font);
  const qreal icon = split.hasGlyph ? metrics.height() + metrics.horizontalAdvance(QLatin1Char(' ')) : 0;
  return icon + metrics.horizontalAdvance(split.text);
}

}  // namespace rollagram::core
