#include "platform/x11/x11_window_system.h"

#include <QFile>
#include <algorithm>
#include <string>

#include "platform/x11/window_properties.h"

// X11 headers last: their macros clash with Qt names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace rollagram::platform::x11 {

namespace {

QSize rootSize(Display* display, Window root) {
  Window unusedRoot = 0;
  int x = 0, y = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(display, root, &unusedRoot, &x, &y, &width, &height, &border, &depth)) {
    return QSize(DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display)));
  }
  return QSize(static_cast<int>(width), static_cast<int>(height));
}

// Windows of the desktop type are the desktop itself, never a capture target.
bool isDesktopWindow(const WindowTypeInfo& type) { return type.isDesktop; }

}  // namespace

std::vector<DisplayInfo> X11WindowSystem::displays() {
  std::lock_guard lock(connection_.mutex());
  Display* display = connection_.display();
  std::vector<DisplayInfo> result;
  if (connection_.hasRandr()) {
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, connection_.root(), True, &count);
    for (int i = 0; monitors != nullptr && i < count; ++i) {
      const XRRMonitorInfo& m = monitors[i];
      DisplayInfo info;
      info.id = m.noutput > 0 ? static_cast<std::uint32_t>(m.outputs[0]) : static_cast<std::uint32_t>(m.name);
      if (char* name = XGetAtomName(display, m.name)) {
        info.name = QString::fromUtf8(name);
        XFree(name);
      }
      info.frame = QRect(m.x, m.y, m.width, m.height);
      info.isPrimary = m.primary != 0;
      result.push_back(info);
    }
    if (monitors != nullptr) XRRFreeMonitors(monitors);
    std::stable_partition(result.begin(), result.end(), [](const DisplayInfo& d) { return d.isPrimary; });
    // Without a primary monitor the server treats the first one as the main display.
    if (!result.empty()) result.front().isPrimary = true;
  }
  if (result.empty() && !connection_.isLost()) {
    // Without RandR monitors the screen is one display.
    DisplayInfo info;
    info.name = QStringLiteral("screen");
    info.frame = QRect(QPoint(0, 0), rootSize(display, connection_.root()));
    info.isPrimary = true;
    result.push_back(info);
  }
  return result;
}

QSize X11WindowSystem::screenSize() {
  std::lock_guard lock(connection_.mutex());
  return rootSize(connection_.display(), connection_.root());
}

QPoint X11WindowSystem::pointerLocation() {
  std::lock_guard lock(connection_.mutex());
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(connection_.display(), connection_.root(), &root, &child, &rootX, &rootY, &x, &y, &mask)) {
    return QPoint(0, 0);  // the pointer is on another screen of the display
  }
  return QPoint(rootX, rootY);
}

void X11WindowSystem::warpPointer(QPoint location) {
  std::lock_guard lock(connection_.mutex());
  XWarpPointer(connection_.display(), None, connection_.root(), 0, 0, 0, 0, location.x(), location.y());
  XSync(connection_.display(), False);
}

std::vector<WindowInfo> X11WindowSystem::windows(bool onScreenOnly) {
  std::lock_guard lock(connection_.mutex());
  Display* display = connection_.display();
  const Window root = connection_.root();

  std::vector<WindowInfo> result;
  for (Window window : stackingFrontToBack(display, root)) {
    ErrorTrap trap(display);  // windows may go away while we read them
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.c_class == InputOnly) continue;
    const bool viewable = attributes.map_state == IsViewable;
    if (onScreenOnly && !viewable) continue;

    const WindowTypeInfo type = readWindowType(display, window, attributes.override_redirect != 0);
    if (isDesktopWindow(type)) continue;

    WindowInfo info;
    info.id = static_cast<WindowId>(window);
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, root, 0, 0, &rootX, &rootY, &child);
    info.bounds = QRect(rootX, rootY, attributes.width, attributes.height);
    info.pid = readPid(display, window);
    const ClassHint hint = readClassHint(display, window);
    info.identifier = hint.className;
    info.ownerName = processName(info.pid);
    if (info.ownerName.isEmpty()) info.ownerName = hint.className.isEmpty() ? hint.instance : hint.className;
    info.title = readTitle(display, window);
    info.layer = type.layer;
    info.isOnScreen = viewable && !type.isHidden;
    if (trap.finish() != 0) continue;
    result.push_back(std::move(info));
  }
  return result;
}

bool X11WindowSystem::hasCompositingManager() {
  std::lock_guard lock(connection_.mutex());
  Display* display = connection_.display();
  // A compositing manager owns the _NET_WM_CM_S<screen> selection while it runs (EWMH).
  const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
  const Atom selection = XInternAtom(display, name.c_str(), False);
  return XGetSelectionOwner(display, selection) != None;
}

std::optional<QString> X11WindowSystem::identifierOfProcess(std::int32_t pid) {
  if (pid <= 0) return std::nullopt;
  for (const WindowInfo& window : windows(false)) {
    if (window.pid == pid && !window.identifier.isEmpty()) return window.identifier;
  }
  // A process without windows of its own (a browser's helper) is known by its name.
  const QString name = processName(pid);
  if (name.isEmpty()) return std::nullopt;
  return name;
}

std::optional<WindowId> X11WindowSystem::focusedWindow() {
  std::lock_guard lock(connection_.mutex());
  Display* display = connection_.display();
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus == None || focus == PointerRoot || focus == connection_.root()) return std::nullopt;
  return static_cast<WindowId>(focus);
}

bool X11WindowSystem::activateWindow(WindowId id) {
  std::lock_guard lock(connection_.mutex());
  Display* display = connection_.display();
  const Window root = connection_.root();
  ErrorTrap trap(display);
  if (managerSupports(display, root, "_NET_ACTIVE_WINDOW")) {
    // Ask the window manager, as a pager would (source 2), so it raises and focuses the window.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  } else {
    // No window manager: focus the window directly; an unmapped window refuses (BadMatch).
    XSetInputFocus(display, id, RevertToParent, CurrentTime);
  }
  XSync(display, False);
  return trap.finish() == 0;
}

}  // namespace rollagram::platform::x11
