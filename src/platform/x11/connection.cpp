#include "platform/x11/connection.h"

#include <poll.h>
#include <sys/socket.h>

#include <set>

// X11 headers last: their macros clash with Qt and gtest names.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xrandr.h>

namespace rollagram::platform::x11 {

struct ErrorTrapAccess {
  static void record(ErrorTrap* trap, int code) {
    if (trap->errorCode_ == 0) trap->errorCode_ = code;
  }
  static _XDisplay* display(ErrorTrap* trap) { return trap->display_; }
  static ErrorTrap* previous(ErrorTrap* trap) { return trap->previous_; }
};

namespace {

thread_local ErrorTrap* activeTrap = nullptr;
XErrorHandler previousHandler = nullptr;
XIOErrorHandler previousIoHandler = nullptr;
std::mutex ourDisplaysMutex;
std::set<Display*> ourDisplays;

bool isOurs(Display* display) {
  std::lock_guard lock(ourDisplaysMutex);
  return ourDisplays.count(display) != 0;
}

// Process-wide: Xlib has one error handler. Errors on a display with a trap on this thread
// are recorded; other errors of our connections are ignored (a window that vanished between
// two requests is normal); anything else goes to the handler that was there before.
int handleError(Display* display, XErrorEvent* event) {
  for (ErrorTrap* trap = activeTrap; trap != nullptr; trap = ErrorTrapAccess::previous(trap)) {
    if (ErrorTrapAccess::display(trap) == display) {
      ErrorTrapAccess::record(trap, event->error_code);
      return 0;
    }
  }
  if (isOurs(display)) return 0;
  return previousHandler != nullptr ? previousHandler(display, event) : 0;
}

// Also process-wide. Xlib's default prints and ends the process; on our connections we return
// instead, and the connection's exit handler marks it lost.
int handleIoError(Display* display) {
  if (isOurs(display)) return 0;
  return previousIoHandler != nullptr ? previousIoHandler(display) : 0;
}

// True when the server has closed its end of the socket (without a round trip through Xlib).
bool serverHungUp(int fd) {
  pollfd descriptor{fd, POLLIN, 0};
  if (::poll(&descriptor, 1, 0) <= 0) return false;
  if ((descriptor.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
  char byte = 0;
  return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

void installErrorHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    previousHandler = XSetErrorHandler(handleError);
    previousIoHandler = XSetIOErrorHandler(handleIoError);
  });
}

}  // namespace

ErrorTrap::ErrorTrap(_XDisplay* display) : display_(display), previous_(activeTrap) {
  XSync(display_, False);  // errors of earlier requests are not ours
  activeTrap = this;
}

ErrorTrap::~ErrorTrap() {
  if (activeTrap == this) finish();
}

int ErrorTrap::finish() {
  if (activeTrap == this) {
    XSync(display_, False);
    activeTrap = previous_;
  }
  return errorCode_;
}

std::unique_ptr<Connection> Connection::open(const std::string& name, std::string* error) {
  installErrorHandler();
  Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
  if (display == nullptr) {
    if (error) {
      const char* shown = name.empty() ? XDisplayName(nullptr) : name.c_str();
      *error = std::string("cannot open X display \"") + (shown ? shown : "") + "\"";
    }
    return nullptr;
  }
  std::unique_ptr<Connection> connection(new Connection());
  connection->display_ = display;
  connection->root_ = DefaultRootWindow(display);
  {
    std::lock_guard lock(ourDisplaysMutex);
    ourDisplays.insert(display);
  }
  XSetIOErrorExitHandler(display, &Connection::onConnectionLost, connection.get());

  int major = 0, minor = 0, event = 0, errorBase = 0;
  Bool pixmaps = False;
  connection->hasShm_ = XShmQueryVersion(display, &major, &minor, &pixmaps) == True;
  connection->hasXTest_ = XTestQueryExtension(display, &event, &errorBase, &major, &minor) == True;
  int opcode = 0;
  if (XQueryExtension(display, "XInputExtension", &opcode, &event, &errorBase)) {
    major = 2;
    minor = 2;
    if (XIQueryVersion(display, &major, &minor) == Success && major >= 2) connection->xiOpcode_ = opcode;
  }
  if (XDamageQueryExtension(display, &event, &errorBase)) connection->damageEventBase_ = event;
  if (XCompositeQueryExtension(display, &event, &errorBase)) {
    major = 0;
    minor = 2;
    connection->hasComposite_ = XCompositeQueryVersion(display, &major, &minor) && (major > 0 || minor >= 2);
  }
  connection->hasRandr_ = XRRQueryExtension(display, &event, &errorBase) == True;
  if (connection->hasRandr_) {
    major = 1;
    minor = 5;
    connection->hasRandr_ = XRRQueryVersion(display, &major, &minor) && (major > 1 || minor >= 5);
  }
  return connection;
}

Connection::~Connection() {
  if (display_ == nullptr) return;
  // Closing a display whose server is gone deadlocks inside Xlib (it waits for a reply that never
  // comes while holding its own lock), so a lost connection is left as it is.
  if (!lost_.load() && serverHungUp(ConnectionNumber(display_))) lost_.store(true);
  if (!lost_.load()) XCloseDisplay(display_);
  std::lock_guard lock(ourDisplaysMutex);
  ourDisplays.erase(display_);
}

void Connection::onConnectionLost(_XDisplay*, void* self) {
  // Returning (instead of exiting) leaves the display marked broken; Xlib calls on it then
  // return without results and their callers see isLost().
  static_cast<Connection*>(self)->lost_.store(true);
}

}  // namespace rollagram::platform::x11
