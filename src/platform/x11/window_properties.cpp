#include "platform/x11/window_properties.h"

#include <QFile>
#include <algorithm>

// X11 headers last: their macros clash with Qt names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace rollagram::platform::x11 {

namespace {

// The items of a 32-bit-format property (Xlib hands them out as longs), or nothing.
std::vector<unsigned long> readLongs(Display* display, Window window, const char* name, Atom type) {
  const Atom property = XInternAtom(display, name, False);
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, type, &actualType, &actualFormat, &count,
                         &remaining, &data) == Success &&
      data != nullptr && actualType == type && actualFormat == 32) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    values.assign(items, items + count);
  }
  if (data != nullptr) XFree(data);
  return values;
}

bool hasProperty(Display* display, Window window, Atom property) {
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &actualType,
                                        &actualFormat, &count, &remaining, &data) == Success &&
                     actualType != None;
  if (data != nullptr) XFree(data);
  return found;
}

// The window inside a manager's frame that carries WM_STATE, searched breadth-first a few levels
// deep; `window` itself when there is none (no manager, or an unmanaged window).
Window clientWindow(Display* display, Window window) {
  const Atom wmState = XInternAtom(display, "WM_STATE", False);
  std::vector<Window> level{window};
  for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
    std::vector<Window> next;
    for (Window candidate : level) {
      if (hasProperty(display, candidate, wmState)) return candidate;
      Window root = 0, parent = 0;
      Window* children = nullptr;
      unsigned int count = 0;
      if (XQueryTree(display, candidate, &root, &parent, &children, &count) && children != nullptr) {
        next.insert(next.end(), children, children + count);
        XFree(children);
      }
    }
    level = std::move(next);
  }
  return window;
}

}  // namespace

std::vector<unsigned long> stackingFrontToBack(Display* display, unsigned long root) {
  const Atom stackingAtom = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
  if (hasProperty(display, root, stackingAtom)) {
    std::vector<unsigned long> windows = readLongs(display, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    std::reverse(windows.begin(), windows.end());  // the list runs bottom to top
    return windows;
  }
  std::vector<unsigned long> windows;
  Window unusedRoot = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, root, &unusedRoot, &parent, &children, &count) && children != nullptr) {
    for (unsigned int i = count; i-- > 0;) windows.push_back(clientWindow(display, children[i]));
    XFree(children);
  }
  return windows;
}

WindowTypeInfo readWindowType(Display* display, unsigned long window, bool overrideRedirect) {
  WindowTypeInfo info;
  if (overrideRedirect) info.layer = 101;
  auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
  const std::vector<unsigned long> types = readLongs(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
  for (unsigned long type : types) {
    if (type == atom("_NET_WM_WINDOW_TYPE_DESKTOP")) {
      info.isDesktop = true;
    } else if (type == atom("_NET_WM_WINDOW_TYPE_DOCK")) {
      info.layer = 20;
    } else if (type == atom("_NET_WM_WINDOW_TYPE_MENU") || type == atom("_NET_WM_WINDOW_TYPE_POPUP_MENU") ||
               type == atom("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU") || type == atom("_NET_WM_WINDOW_TYPE_TOOLTIP") ||
               type == atom("_NET_WM_WINDOW_TYPE_NOTIFICATION") || type == atom("_NET_WM_WINDOW_TYPE_COMBO") ||
               type == atom("_NET_WM_WINDOW_TYPE_DND")) {
      info.layer = 101;
    } else {
      continue;  // normal, dialog, utility, toolbar, splash: the first known type decides
    }
    break;
  }
  for (unsigned long state : readLongs(display, window, "_NET_WM_STATE", XA_ATOM)) {
    if (state == atom("_NET_WM_STATE_HIDDEN")) info.isHidden = true;
    if (state == atom("_NET_WM_STATE_ABOVE") && info.layer == 0) info.layer = 3;
  }
  return info;
}

bool managerSupports(Display* display, unsigned long root, const char* atomName) {
  const Atom wanted = XInternAtom(display, atomName, False);
  const std::vector<unsigned long> supported = readLongs(display, root, "_NET_SUPPORTED", XA_ATOM);
  return std::find(supported.begin(), supported.end(), wanted) != supported.end();
}

std::int32_t readPid(Display* display, unsigned long window) {
  const std::vector<unsigned long> values = readLongs(display, window, "_NET_WM_PID", XA_CARDINAL);
  if (values.empty()) return 0;
  return static_cast<std::int32_t>(values.front() & 0xffffffffUL);
}

ClassHint readClassHint(Display* display, unsigned long window) {
  ClassHint result;
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint)) {
    if (hint.res_name != nullptr) result.instance = QString::fromLocal8Bit(hint.res_name);
    if (hint.res_class != nullptr) result.className = QString::fromLocal8Bit(hint.res_class);
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
  }
  return result;
}

QString readTitle(Display* display, unsigned long window) {
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  QString title;
  if (XGetWindowProperty(display, window, netName, 0, 1 << 16, False, utf8, &actualType, &actualFormat, &count,
                         &remaining, &data) == Success &&
      data != nullptr && actualType == utf8 && actualFormat == 8) {
    title = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(count));
  }
  if (data != nullptr) XFree(data);
  if (!title.isEmpty()) return title;

  XTextProperty text{};
  if (XGetWMName(display, window, &text) && text.value != nullptr) {
    if (text.encoding == XA_STRING) {
      title = QString::fromLatin1(reinterpret_cast<const char*>(text.value), static_cast<int>(text.nitems));
    } else {
      char** list = nullptr;
      int items = 0;
      if (Xutf8TextPropertyToTextList(display, &text, &list, &items) >= Success && list != nullptr) {
        if (items > 0 && list[0] != nullptr) title = QString::fromUtf8(list[0]);
        XFreeStringList(list);
      }
    }
    XFree(text.value);
  }
  return title;
}

QString processName(std::int32_t pid) {
  if (pid <= 0) return {};
  QFile file(QStringLiteral("/proc/%1/comm").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).trimmed();
}

}  // namespace rollagram::platform::x11
