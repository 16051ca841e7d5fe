#include "overlays/selection_geometry.h"

#include <algorithm>
#include <cmath>

namespace rollagram::overlays {

bool exceedsThreshold(const QRectF& rect) { return rect.width() > kMinimumSide && rect.height() > kMinimumSide; }

QRectF dragRect(QPointF start, QPointF current) {
  return QRectF(std::min(current.x(), start.x()), std::min(current.y(), start.y()), std::abs(current.x() - start.x()),
                std::abs(current.y() - start.y()));
}

ButtonBar buttonBar(const QRectF& r, std::optional<QSizeF> bounds) {
  double barY = minY(r) - kBarHeight - 10;
  if (barY < 10) barY = maxY(r) + 10;
  double barX = r.center().x() - kBarWidth / 2;
  if (bounds) {
    if (barY + kBarHeight > bounds->height() - 10) barY = std::max(minY(r), 0.0) + 10;
    barX = std::clamp(barX, 10.0, std::max(10.0, bounds->width() - kBarWidth - 10));
  }
  ButtonBar result;
  result.bar = QRectF(barX, barY, kBarWidth, kBarHeight);
  const double buttonWidth = (kBarWidth - kButtonGap) / 2;
  result.startButton = QRectF(result.bar.left(), barY, buttonWidth, kBarHeight);
  result.copyButton = QRectF(result.startButton.right() + kButtonGap, barY, buttonWidth, kBarHeight);
  return result;
}

double keyHintY(const ButtonBar& bar) { return minY(bar.bar) < 50 ? maxY(bar.bar) + 6 : minY(bar.bar) - 18; }

namespace {
// Inclusive at the minimum edges, exclusive at the maximum ones.
bool containsHalfOpen(const QRectF& r, QPointF p) {
  return p.x() >= r.left() && p.x() < r.right() && p.y() >= minY(r) && p.y() < maxY(r);
}
}  // namespace

Handle hitTest(const std::optional<QRectF>& selection, QPointF p, double radius, std::optional<QSizeF> bounds) {
  if (!selection) return Handle::none;
  const QRectF& s = *selection;
  const ButtonBar bar = buttonBar(s, bounds);
  if (containsHalfOpen(bar.startButton, p)) return Handle::confirm;
  if (containsHalfOpen(bar.copyButton, p)) return Handle::copy;

  const double x = p.x(), y = p.y();
  const bool nearL = std::abs(x - s.left()) < radius;
  const bool nearR = std::abs(x - s.right()) < radius;
  const bool nearB = std::abs(y - minY(s)) < radius;
  const bool nearT = std::abs(y - maxY(s)) < radius;
  const bool bandX = s.left() + radius < x && x < s.right() - radius;
  const bool bandY = minY(s) + radius < y && y < maxY(s) - radius;

  if (nearL && nearT) return Handle::tl;
  if (nearR && nearT) return Handle::tr;
  if (nearL && nearB) return Handle::bl;
  if (nearR && nearB) return Handle::br;
  if (nearL && bandY) return Handle::l;
  if (!nearL && nearR && bandY) return Handle::r;
  if (nearT && bandX) return Handle::t;
  if (nearB && bandX) return Handle::b;
  return containsHalfOpen(s, p) ? Handle::move : Handle::none;
}

namespace {
// x and width when the left edge follows the pointer and the right edge stays.
void leftEdge(const QRectF& s, double dx, double& x, double& w) {
  w = s.width() - dx;
  if (w < kMinimumSide) {
    x = s.right() - kMinimumSide;
    w = kMinimumSide;
  } else {
    x = s.left() + dx;
  }
}
// y and height when the bottom edge follows the pointer and the top edge stays.
void bottomEdge(const QRectF& s, double dy, double& y, double& h) {
  y = minY(s) + dy;
  h = s.height() - dy;
  if (h < kMinimumSide) {
    y = maxY(s) - kMinimumSide;
    h = kMinimumSide;
  }
}
}  // namespace

QRectF adjustedRect(Handle handle, const QRectF& s, QPointF delta) {
  const double dx = delta.x(), dy = delta.y();
  double x = s.left(), y = minY(s), w = s.width(), h = s.height();
  switch (handle) {
    case Handle::move:
      return s.translated(dx, dy);
    case Handle::tl:
      leftEdge(s, dx, x, w);
      h = std::max(kMinimumSide, s.height() + dy);
      break;
    case Handle::t:
      w = std::max(kMinimumSide, s.width());
      h = std::max(kMinimumSide, s.height() + dy);
      break;
    case Handle::tr:
      w = std::max(kMinimumSide, s.width() + dx);
      h = std::max(kMinimumSide, s.height() + dy);
      break;
    case Handle::l:
      leftEdge(s, dx, x, w);
      h = std::max(kMinimumSide, s.height());
      break;
    case Handle::r:
      w = std::max(kMinimumSide, s.width() + dx);
      h = std::max(kMinimumSide, s.height());
      break;
    case Handle::bl:
      leftEdge(s, dx, x, w);
      bottomEdge(s, dy, y, h);
      break;
    case Handle::b:
      w = std::max(kMinimumSide, s.width());
      bottomEdge(s, dy, y, h);
      break;
    case Handle::br:
      w = std::max(kMinimumSide, s.width() + dx);
      bottomEdge(s, dy, y, h);
      break;
    default:
      return s;
  }
  return QRectF(x, y, w, h);
}

QRectF keptOnScreen(const QRectF& r, QSizeF bounds, bool moved) {
  if (moved) {
    const double x = std::clamp(r.left(), 0.0, std::max(0.0, bounds.width() - r.width()));
    const double y = std::clamp(r.top(), 0.0, std::max(0.0, bounds.height() - r.height()));
    return QRectF(QPointF(x, y), r.size()).intersected(QRectF(QPointF(0, 0), bounds));
  }
  return r.intersected(QRectF(QPointF(0, 0), bounds));
}

QPointF magnifierOrigin(QPointF pointer, QSizeF viewSize) {
  double x = pointer.x() + 24;
  double y = pointer.y() + 24;
  if (viewSize.width() < x + kMagnifierSide) x = pointer.x() - 144;
  if (viewSize.height() < y + kMagnifierSide) y = pointer.y() - 144;
  return QPointF(std::max(0.0, x), std::max(0.0, y));
}

QString sizeText(const QRectF& rect) {
  return QStringLiteral("%1×%2").arg(static_cast<long long>(rect.width())).arg(static_cast<long long>(rect.height()));
}

QString describeRect(const QRectF& r) {
  // At least one decimal place, as rectangles are printed in the other diagnostics ("640.0").
  const auto number = [](double v) {
    QString text = QString::number(v, 'g', 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
    return text;
  };
  return QStringLiteral("(%1, %2, %3, %4)").arg(number(r.x()), number(r.y()), number(r.width()), number(r.height()));
}

QRectF toGlobal(const QRectF& viewRect, const QRectF& screenFrame) {
  return viewRect.translated(screenFrame.topLeft());
}

QRectF toView(const QRectF& globalRect, const QRectF& screenFrame) {
  return globalRect.translated(-screenFrame.topLeft());
}

}  // namespace rollagram::overlays
