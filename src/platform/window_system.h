#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/types.h"

class QImage;
class QWindow;

namespace rollagram::platform {

// One monitor. `frame` is in top-left screen pixels.
struct DisplayInfo {
  std::uint32_t id = 0;  // stable while the monitor stays connected (RandR output/monitor id on X11)
  QString name;
  QRect frame;
  bool isPrimary = false;
};

// One top-level window, as the window picker and auto-scroll targeting see it.
struct WindowInfo {
  WindowId id = 0;
  QRect bounds;             // top-left screen pixels, frame of the client area
  std::int32_t pid = 0;     // owner process id; 0 when unknown
  QString identifier;       // application identifier (WM_CLASS class on X11); empty when unknown
  QString ownerName;        // application name for display (the process name on X11, else WM_CLASS class)
  QString title;            // window title; may be empty
  int layer = 0;            // 0 = normal application window; other values are docks, panels, desktop
  bool isOnScreen = false;  // mapped and viewable
};

// Displays, pointer and windows of the desktop. Calls may block on a round trip to the window
// system; they are thread-safe.
// A picture of ours shown above every window, that takes no input; removed when destroyed.
class OverlayPicture {
 public:
  virtual ~OverlayPicture() = default;
  virtual void setVisible(bool visible) = 0;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // Monitors in the window system's order (primary first on X11). Never empty while a screen exists.
  virtual std::vector<DisplayInfo> displays() = 0;
  // Size of the whole screen in pixels (all monitors); the height is what bottom-left
  // coordinates are flipped against.
  virtual QSize screenSize() = 0;
  // Pixels per logical point; 1 on X11.
  virtual double scaleFactor() = 0;

  virtual QPoint pointerLocation() = 0;
  virtual void warpPointer(QPoint location) = 0;

  // Top-level windows, front to back. With onScreenOnly, unmapped (minimised, hidden) windows are left out.
  virtual std::vector<WindowInfo> windows(bool onScreenOnly) = 0;
  // The application identifier of a running process, or nothing when it has none / does not exist.
  virtual std::optional<QString> identifierOfProcess(std::int32_t pid) = 0;
  // The window that has the keyboard focus; none when no window or an unknown one has it.
  virtual std::optional<WindowId> focusedWindow() = 0;
  // Gives a window the keyboard focus (through the window manager when one runs, so it is also
  // raised as the user expects). False when the window cannot take it.
  virtual bool activateWindow(WindowId id) = 0;
  // True when a compositing manager runs, so windows of ours can be see-through. Without one an
  // overlay paints a grab of the screen behind its dimming instead.
  virtual bool hasCompositingManager() { return false; }
  // Where the compositor, not the client, decides where windows go (Wayland): asks it to show our
  // window titled `title` (letters, digits, spaces and hyphens; unique among ours) floating above the others at
  // `pixels` (top-left screen pixels), without a border, on every workspace, and with the keyboard focus only when
  // `takesFocus`. Asked again for a shown window, it moves it. False when the window system has no way to do it, or
  // needs none (X11: a window places itself).
  virtual bool placeOwnWindow(const QString& title, const QRect& pixels, bool takesFocus) {
    (void)title;
    (void)pixels;
    (void)takesFocus;
    return false;
  }
  // Shows `picture` (premultiplied ARGB, its size that of `pixels`, top-left screen pixels) above every window,
  // panels included, taking neither pointer nor keyboard input: where the compositor has a layer for such surfaces
  // (Wayland layer shell). Nothing where it has none; an overlay then uses windows of its own.
  virtual std::unique_ptr<OverlayPicture> showOverlayPicture(const QRect& pixels, const QImage& picture) {
    (void)pixels;
    (void)picture;
    return nullptr;
  }
  // Whether a window of ours can be shown during a capture while the application under the region
  // keeps the keyboard focus. False where the compositor gives every new window the focus and
  // places it itself (mutter): a frame or a panel shown then greys the application, takes its
  // keys and may land inside the region, so none is shown.
  virtual bool showsWindowsWithoutFocus() { return true; }
  // Whether a see-through full-screen window of ours shows what is below it. mutter puts black
  // behind a full-screen window; an overlay paints a grab of the screen behind its dimming then.
  virtual bool showsBelowFullScreen() { return true; }
  // Lets every pointer event through a shown window of ours to what is below it, or takes them
  // again, where the window's own flag does not (Wayland). False when nothing was done.
  virtual bool letInputThrough(QWindow* window, bool through) {
    (void)window;
    (void)through;
    return false;
  }

 protected:
  WindowSystem() = default;
  WindowSystem(const WindowSystem&) = delete;
  WindowSystem& operator=(const WindowSystem&) = delete;
};

}  // namespace rollagram::platform
