#pragma once

#include <QString>
#include <cstdint>
#include <vector>

struct _XDisplay;

namespace rollagram::platform::x11 {

// Reads of the window-manager properties of one window. Callers hold the connection and trap
// errors (the window may be gone).

// Top-level client windows front to back: _NET_CLIENT_LIST_STACKING when a window manager
// publishes it, else the root's children in stacking order (each replaced by the client
// window inside it when a manager reparented it).
std::vector<unsigned long> stackingFrontToBack(_XDisplay* display, unsigned long root);

struct WindowTypeInfo {
  int layer = 0;  // 0 normal; 3 kept above; 20 dock; 101 menus, tooltips, notifications, unmanaged popups
  bool isDesktop = false;
  bool isHidden = false;  // _NET_WM_STATE_HIDDEN (minimised)
};
WindowTypeInfo readWindowType(_XDisplay* display, unsigned long window, bool overrideRedirect);

std::int32_t readPid(_XDisplay* display, unsigned long window);  // _NET_WM_PID, 0 when absent

struct ClassHint {
  QString instance;
  QString className;
};
ClassHint readClassHint(_XDisplay* display, unsigned long window);  // WM_CLASS

QString readTitle(_XDisplay* display, unsigned long window);  // _NET_WM_NAME, else WM_NAME

// True when the root's _NET_SUPPORTED list names the atom: the window manager handles it.
bool managerSupports(_XDisplay* display, unsigned long root, const char* atomName);

// The name of a running process (/proc/PID/comm); empty when unknown.
QString processName(std::int32_t pid);

}  // namespace rollagram::platform::x11
