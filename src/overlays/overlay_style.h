#pragma once

#include <QColor>
#include <QFont>
#include <QRegion>
#include <QWidget>

#include "platform/window_system.h"

namespace rollagram::overlays {

// The program's accent colour: sRGB (1.0, 0.42, 0.36).
inline QColor accentColor(double alpha = 1.0) { return QColor::fromRgbF(1.0f, 0.42f, 0.36f, float(alpha)); }

// `color` moved `fraction` of the way towards white.
QColor blendedTowardsWhite(const QColor& color, double fraction);

// The system font at a pixel size and weight.
QFont systemFont(double pixelSize, QFont::Weight weight = QFont::Normal);
QFont monospacedFont(double pixelSize, QFont::Weight weight = QFont::Normal);

// Whether our windows can be see-through: on a Wayland compositor unless it draws full-screen
// windows over black (mutter); on X11 only while a compositing manager runs.
bool canBeSeeThrough(platform::WindowSystem& windowSystem);

// Frameless, always on top and unmanaged, so a full-screen overlay covers panels too and keeps the
// exact geometry it is given.
void makeOverlayWindow(QWidget* widget, bool composited);

// Puts a window of ours at `pixels` (top-left screen pixels) before it is shown. Where the
// compositor places windows (Wayland) it is asked to, under a title of the window's own; elsewhere
// the window takes the geometry itself. True when the compositor places it: the window's own
// position is then unknown to it, and its local coordinates are screen pixels less `pixels`'
// corner.
// Where the compositor places windows but not at our request, a window that covers a monitor
// exactly is shown full-screen on it instead (and counts as placed).
bool placeOverlayWindow(QWidget* widget, platform::WindowSystem& windowSystem, const QRect& pixels, bool takesFocus);
// Whether placeOverlayWindow() made the window full-screen rather than having the compositor put it.
bool isPlacedFullScreen(const QWidget* widget);

// Cuts a window down to `shape` for good: the window system's shape where it has one (X11); on
// Wayland a mask only limits input, so the window stays whole and paints nothing outside it
// (paintEvent clips to shapeOf()).
void cutWindowTo(QWidget* widget, const QRegion& shape);
QRegion shapeOf(const QWidget* widget);

// Lets every pointer event through the window (the window system delivers them to what is below).
// With the window system, also where the window's flag alone does not do it (Wayland); the window
// must be shown then.
void setTransparentForInput(QWidget* widget, bool transparent = true, platform::WindowSystem* windowSystem = nullptr);

}  // namespace rollagram::overlays
