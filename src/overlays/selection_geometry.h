#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace rollagram::overlays {

// The selection's geometry, in view points with the origin at the bottom-left of the covered
// screen and y growing upwards (the same convention as the reported global regions), so that
// "below the selection" is a smaller y. The widget flips Qt's top-left positions once.
//
// QRectF with y up: top() is the smallest y (minY), bottom() the largest (maxY).
inline double minY(const QRectF& r) { return r.top(); }
inline double maxY(const QRectF& r) { return r.bottom(); }

enum class Mode { selecting = 0, adjusting = 1 };

// Corners and edges are named with y growing upwards: `t` is the edge at maxY.
enum class Handle { none = 0, move, confirm, copy, autoScroll, tl, t, tr, l, r, bl, b, br };

inline constexpr double kHandleSize = 12;
inline constexpr double kHitRadius = 16;
inline constexpr double kMinimumSide = 50;
inline constexpr double kBarWidth = 250;
inline constexpr double kBarHeight = 32;
inline constexpr double kButtonGap = 8;
inline constexpr double kMagnifierSide = 120;
inline constexpr double kMagnifierSourceSide = 80;

// A finished drag turns into a selection only when both sides exceed the minimum.
bool exceedsThreshold(const QRectF& rect);

// The rectangle spanned by the drag start and the current point.
QRectF dragRect(QPointF start, QPointF current);

struct ButtonBar {
  QRectF bar;
  QRectF startButton;
  QRectF copyButton;
};
// Below the selection, or above it when there is no room below; with the view's `bounds`, inside
// the selection's bottom when neither fits (a selection of the whole screen), and moved sideways
// so that it stays on the screen.
ButtonBar buttonBar(const QRectF& selection, std::optional<QSizeF> bounds = std::nullopt);

// The key hint's baseline box y: under the bar, or over it when the bar sits low.
double keyHintY(const ButtonBar& bar);

// What the point grabs; edges and corners within `hitRadius` (strictly).
Handle hitTest(const std::optional<QRectF>& selection, QPointF point, double hitRadius = kHitRadius,
               std::optional<QSizeF> bounds = std::nullopt);

// The selection while an adjusting drag of `handle` moves the pointer by `delta` from where it
// started on `start`. Resizing pins the opposite edges and keeps both sides at least 50.
QRectF adjustedRect(Handle handle, const QRectF& start, QPointF delta);

// The selection kept on the view of `bounds` (origin 0, 0): a moved one slides back whole, a
// resized or dragged one loses what lies beyond the edges.
QRectF keptOnScreen(const QRectF& selection, QSizeF bounds, bool moved);

// Where the magnifier's square goes for a pointer in a view of `viewSize`: right of and above the
// pointer, flipped to the other side on an axis where it would leave the view.
QPointF magnifierOrigin(QPointF pointer, QSizeF viewSize);

// "640×480": the sides truncated to integers.
QString sizeText(const QRectF& rect);

// "(x, y, width, height)" as the adjusting-mode log line prints a rectangle.
QString describeRect(const QRectF& rect);

// A global bottom-left rectangle ↔ the view's own coordinates (the view has the screen's frame).
QRectF toGlobal(const QRectF& viewRect, const QRectF& screenFrame);
QRectF toView(const QRectF& globalRect, const QRectF& screenFrame);

}  // namespace rollagram::overlays
