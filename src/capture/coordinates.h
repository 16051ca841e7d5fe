#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_system.h"

namespace rollagram::capture {

// The logic speaks in points: regions with the origin at the bottom-left of the screen (y up),
// events and windows with the origin at the top-left (y down). The platform speaks in top-left
// pixels of the whole X screen. These conversions flip against the whole screen's height, so a
// region is exact on every monitor, not only the first.
struct ScreenGeometry {
  // No screen reaches this far (X11 coordinates are 16-bit); twice it still fits in an int.
  static constexpr int kMaxCoordinate = 1 << 24;

  QSize screenPixels;  // all monitors together
  double scale = 1.0;  // pixels per point

  static ScreenGeometry of(platform::WindowSystem& windowSystem);

  // Screen height in points; 900 when no screen is known.
  double heightPoints() const;
  // A bottom-left region in points → the same region with the origin at the top-left, in points.
  QRectF toTopLeftPoints(const QRectF& region) const;
  // A bottom-left region in points → top-left pixels; sizes are truncated, as output sizes are.
  QRect toPixels(const QRectF& region) const;
  // A top-left point (points) ↔ a top-left pixel.
  QPoint pointToPixels(const QPointF& point) const;
  QPointF pixelsToPoint(const QPointF& pixels) const;
};

// The part of `region` (top-left pixels) on a screen of `screen` pixels, or why there is none
// ("the region … is off the screen (…)"). Only what is on the screen can be captured: the rest would
// be black, and a region far larger than the screen would take memory without bound. An unknown
// (empty) screen leaves the region as it is.
struct OnScreen {
  QRect pixels;
  QString problem;
};
OnScreen clipToScreen(const QRect& region, QSize screen);

// The display a capture runs on: the first whose frame contains the pointer, else the largest
// (the earlier one on equal areas); nothing when there is no display. Pointer and frames are
// both in top-left screen pixels.
std::optional<std::size_t> chooseDisplay(const std::vector<platform::DisplayInfo>& displays, QPoint pointer);

// A number as diagnostics print it: at least one decimal place ("1440.0", "0.5", "12.25").
std::string formatNumber(double value);
// "(x, y)" and "(x, y, width, height)" with formatNumber.
std::string formatPoint(const QPointF& point);
std::string formatRect(const QRectF& rect);

}  // namespace rollagram::capture
