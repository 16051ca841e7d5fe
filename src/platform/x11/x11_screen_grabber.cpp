#include "platform/x11/x11_screen_grabber.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/x11/image_conversion.h"
#include "platform/x11/window_properties.h"

// X11 headers last: their macros clash with Qt names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

namespace rollagram::platform::x11 {

namespace {

PlatformError error(PlatformError::Kind kind, int code, const QString& message) {
  return PlatformError{kind, QStringLiteral("X11ScreenGrabber"), code, message};
}

GrabResult lostResult() {
  return GrabResult{{}, error(PlatformError::Kind::connectionLost, -1, QStringLiteral("X display connection lost"))};
}

// The child of the root that holds `window` (the manager's frame, or the window itself).
Window topLevelOf(Display* display, Window window, Window root) {
  Window current = window;
  for (int depth = 0; depth < 64; ++depth) {
    Window unusedRoot = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, current, &unusedRoot, &parent, &children, &count)) return window;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) return current;
    current = parent;
  }
  return window;
}

// How long a window redirected for one grab has to paint what was covered.
constexpr int kRedrawWaitMilliseconds = 120;

// `window`'s pixels from the pixmap Composite keeps for its top-level `top`; nothing when the
// top-level is not redirected.
std::optional<QImage> grabFromPixmap(Display* display, Window window, Window top, QSize size) {
  ErrorTrap trap(display);
  const Pixmap pixmap = XCompositeNameWindowPixmap(display, top);
  XWindowAttributes topAttributes{};
  int x = 0, y = 0;
  Window child = 0;
  XGetWindowAttributes(display, top, &topAttributes);
  XTranslateCoordinates(display, window, top, 0, 0, &x, &y, &child);
  if (trap.finish() != 0) {
    if (pixmap != 0) {
      ErrorTrap freeTrap(display);
      XFreePixmap(display, pixmap);
    }
    return std::nullopt;
  }
  // The pixmap includes the top-level's border.
  const int offsetX = x + topAttributes.border_width;
  const int offsetY = y + topAttributes.border_width;
  ErrorTrap imageTrap(display);
  XImage* image = XGetImage(display, pixmap, offsetX, offsetY, static_cast<unsigned int>(size.width()),
                            static_cast<unsigned int>(size.height()), AllPlanes, ZPixmap);
  const int code = imageTrap.finish();
  XFreePixmap(display, pixmap);
  if (image == nullptr) return std::nullopt;
  std::optional<QImage> result;
  if (code == 0) {
    // Images of pixmaps carry no colour masks; the window's visual has them.
    if (image->red_mask == 0 && topAttributes.visual != nullptr) {
      image->red_mask = topAttributes.visual->red_mask;
      image->green_mask = topAttributes.visual->green_mask;
      image->blue_mask = topAttributes.visual->blue_mask;
    }
    QImage out = copyToImage(image, 0, 0, size.width(), size.height());
    if (!out.isNull()) result = out;
  }
  XDestroyImage(image);
  return result;
}

}  // namespace

GrabResult X11ScreenGrabber::grabRegion(QRect region) {
  std::lock_guard lock(connection_.mutex());
  return grabRootArea(region);
}

GrabResult X11ScreenGrabber::grabRootArea(QRect region) {
  Display* display = connection_.display();
  if (connection_.isLost()) return lostResult();
  if (region.isEmpty()) {
    return GrabResult{{}, error(PlatformError::Kind::failed, -2, QStringLiteral("empty region"))};
  }
  Window unusedRoot = 0;
  int rootX = 0, rootY = 0;
  unsigned int rootWidth = 0, rootHeight = 0, border = 0, depth = 0;
  if (!XGetGeometry(display, connection_.root(), &unusedRoot, &rootX, &rootY, &rootWidth, &rootHeight, &border,
                    &depth)) {
    return connection_.isLost()
               ? lostResult()
               : GrabResult{{}, error(PlatformError::Kind::noDisplay, -1, QStringLiteral("no screen"))};
  }
  const QRect visible = region.intersected(QRect(0, 0, static_cast<int>(rootWidth), static_cast<int>(rootHeight)));

  QImage out(region.size(), QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return GrabResult{{}, error(PlatformError::Kind::failed, -3, QStringLiteral("out of memory"))};
  out.fill(0xff000000u);  // what lies off the screen is black
  if (visible.isEmpty()) return GrabResult{out, std::nullopt};

  ErrorTrap trap(display);
  XImage* image =
      XGetImage(display, connection_.root(), visible.x(), visible.y(), static_cast<unsigned int>(visible.width()),
                static_cast<unsigned int>(visible.height()), AllPlanes, ZPixmap);
  const int code = trap.finish();
  if (image == nullptr || code != 0) {
    if (image != nullptr) XDestroyImage(image);
    if (connection_.isLost()) return lostResult();
    return GrabResult{{}, error(PlatformError::Kind::failed, code, QStringLiteral("XGetImage failed"))};
  }
  const QImage part = copyToImage(image, 0, 0, visible.width(), visible.height());
  XDestroyImage(image);
  if (part.isNull()) {
    return GrabResult{{}, error(PlatformError::Kind::failed, -4, QStringLiteral("unsupported screen visual"))};
  }
  const QPoint offset = visible.topLeft() - region.topLeft();
  const qsizetype rowBytes = static_cast<qsizetype>(visible.width()) * 4;
  for (int row = 0; row < part.height(); ++row) {
    std::memcpy(out.scanLine(row + offset.y()) + static_cast<qsizetype>(offset.x()) * 4, part.constScanLine(row),
                static_cast<size_t>(rowBytes));
  }
  return GrabResult{out, std::nullopt};
}

GrabResult X11ScreenGrabber::grabWindow(WindowId id) {
  std::lock_guard lock(connection_.mutex());
  Display* display = connection_.display();
  if (connection_.isLost()) return lostResult();
  const Window window = id;
  const Window root = connection_.root();

  XWindowAttributes attributes{};
  QRect bounds;
  Window top = window;
  {
    ErrorTrap trap(display);
    const bool found = window != 0 && XGetWindowAttributes(display, window, &attributes) != 0;
    bool onScreen = found && attributes.map_state == IsViewable && attributes.c_class == InputOutput;
    if (onScreen) onScreen = !readWindowType(display, window, attributes.override_redirect != 0).isHidden;
    int x = 0, y = 0;
    Window child = 0;
    if (onScreen) XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    if (onScreen) top = topLevelOf(display, window, root);
    if (trap.finish() != 0 || !onScreen) {
      if (connection_.isLost()) return lostResult();
      return GrabResult{
          {}, error(PlatformError::Kind::noWindow, -1, QStringLiteral("no on-screen window 0x%1").arg(id, 0, 16))};
    }
    bounds = QRect(x, y, attributes.width, attributes.height);
  }

  if (connection_.hasComposite()) {
    // A compositing manager keeps every top-level's contents in a pixmap, covered parts included.
    if (auto image = grabFromPixmap(display, window, top, bounds.size())) return GrabResult{*image, std::nullopt};
    // Without one the window is not redirected: it is, for this grab, so that its covered parts
    // are drawn too (the server asks the client to expose them, or paints its background).
    ErrorTrap trap(display);
    XCompositeRedirectWindow(display, top, CompositeRedirectAutomatic);
    XSync(display, False);
    if (trap.finish() == 0) {
      // Clients repaint what became visible in their own time; give them a moment.
      std::this_thread::sleep_for(std::chrono::milliseconds(kRedrawWaitMilliseconds));
      const std::optional<QImage> image = grabFromPixmap(display, window, top, bounds.size());
      ErrorTrap unredirectTrap(display);
      XCompositeUnredirectWindow(display, top, CompositeRedirectAutomatic);
      XSync(display, False);
      unredirectTrap.finish();
      if (image) return GrabResult{*image, std::nullopt};
    }
  }
  return grabRootArea(bounds);
}

}  // namespace rollagram::platform::x11
