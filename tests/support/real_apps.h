#pragma once

#include <sys/types.h>

#include <QImage>
#include <QMap>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Drives real applications (browsers, terminals, editors, viewers) on a private X server: starts
// them with documents of ours, finds their windows, grabs the screen and sends XTest input. Tests
// take their truth from these applications, never from our own rendering.

struct _XDisplay;

namespace rollagram::testing {

using XWindowId = unsigned long;

// Polls until the condition holds; false after timeoutMs.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs, int pollMs = 20);

struct WindowInfo {
  XWindowId id = 0;
  pid_t pid = 0;         // _NET_WM_PID, 0 when the window does not say
  std::string instance;  // WM_CLASS res_name
  std::string wmClass;   // WM_CLASS res_class
  std::string name;      // _NET_WM_NAME (UTF-8), else WM_NAME
  QRect geometry;        // root coordinates of the window's inside
  bool viewable = false;
};

// Which top-level window to pick; empty fields match anything.
struct WindowMatch {
  pid_t pid = 0;
  std::string wmClass;       // equal to res_class or res_name, ignoring case
  std::string nameContains;  // part of the title
  QSize minSize{50, 50};     // leaves out the tiny helper windows toolkits map
};

// XTest modifier keys for wheel clicks and key presses.
enum Modifier : unsigned { noModifier = 0, shift = 1, control = 2, alt = 4 };

// One client connection to an X server.
class XDriver {
 public:
  XDriver() = default;
  ~XDriver();
  XDriver(const XDriver&) = delete;
  XDriver& operator=(const XDriver&) = delete;

  bool open(const std::string& display, std::string* error);
  void close();
  _XDisplay* display() const { return display_; }
  QSize screenSize() const;

  // The screen rectangle (root coordinates) as opaque RGB32 pixels; null when outside the screen.
  QImage grab(const QRect& rect) const;
  // Grabs until two grabs settleMs apart are equal (the application finished painting).
  QImage grabSettled(const QRect& rect, int settleMs = 60, int timeoutMs = 5000) const;

  // Mapped top-level windows (children of the root, and their client windows when a window
  // manager reparents them), bottom to top.
  std::vector<WindowInfo> topLevelWindows() const;
  std::optional<WindowInfo> findWindow(const WindowMatch& match) const;
  std::optional<WindowInfo> waitForWindow(const WindowMatch& match, int timeoutMs) const;
  std::string windowName(XWindowId window) const;
  QRect windowGeometry(XWindowId window) const;

  // Without a window manager these take effect directly; the application sees a ConfigureNotify.
  void moveResize(XWindowId window, const QRect& geometry) const;
  void raise(XWindowId window) const;
  void focus(XWindowId window) const;

  void movePointer(const QPoint& point) const;
  // Parks the pointer in the bottom-right corner of the screen, away from every region we grab.
  void parkPointer() const;
  // Wheel clicks at a point: positive = down (button 5), negative = up (button 4).
  void wheel(const QPoint& at, int clicks, unsigned modifiers = noModifier) const;
  // A key by keysym name ("Return", "Next", "Down", "j"), with modifiers held.
  void key(const std::string& keysym, unsigned modifiers = noModifier) const;
  // Letters, digits and space, typed one key at a time (Shift for upper case).
  void type(const std::string& text) const;
  void sync() const;

 private:
  void pressModifiers(unsigned modifiers, bool down) const;

  _XDisplay* display_ = nullptr;
};

// A real application started for one test: in its own process group, with a private home
// (HOME, XDG folders) so no user settings, caches or first-run state leak in or out.
class RealApp {
 public:
  struct Launch {
    QString program;
    QStringList arguments;
    QMap<QString, QString> environment;  // added to the private environment
  };

  RealApp() = default;
  ~RealApp();
  RealApp(const RealApp&) = delete;
  RealApp& operator=(const RealApp&) = delete;

  // The private home is created by start() unless given before through setHome.
  bool start(const std::string& display, const Launch& launch, std::string* error);
  // SIGTERM to the process group, then SIGKILL to what is left after timeoutMs.
  void stop(int timeoutMs = 3000);

  bool isRunning() const;
  pid_t pid() const;
  // The private home; created on first use.
  QString home();
  // Everything the application printed so far (for failure messages).
  std::string output();

 private:
  std::unique_ptr<QTemporaryDir> home_;
  std::unique_ptr<QProcess> process_;
  pid_t group_ = 0;
  QByteArray output_;
};

// Command lines of the applications the end-to-end tests capture. Geometry is in X pixels
// (device pixels); `scale` is the device scale factor the application renders with.
namespace apps {

// Chromium as an app window (no tab strip or toolbar: the window is the page), software
// rendering, no sandbox (tests run as root), nothing that reaches the network by itself.
RealApp::Launch chromium(const QString& url, const QRect& geometry, double scale, const QString& profileDir);

// Firefox ESR in a fresh profile: writes the profile's user.js (no first-run pages, updates,
// telemetry or other background connections, no smooth scrolling, classic scrollbars) and a
// userChrome.css that hides the toolbars, so the window is the page.
RealApp::Launch firefox(const QString& url, const QRect& geometry, double scale, const QString& profileDir);

// xterm with no scrollbar, border or padding (the window is exactly its character cells),
// running `command` through sh -c; DejaVu Sans Mono 11, black on white.
RealApp::Launch xterm(const QString& title, int columns, int rows, const QPoint& position, const QString& command,
                      int scrollbackLines = 4000);

// mupdf's X11 viewer on a PDF at a resolution (dots per inch).
RealApp::Launch mupdf(const QString& file, int resolution);

// zenity --text-info (a GTK text view) on a text file.
RealApp::Launch zenityTextInfo(const QString& file, const QSize& size, const QString& title);
RealApp::Launch featherpad(const QString& file);
RealApp::Launch mousepad(const QString& file);

// Quotes a path or word for sh -c.
QString shellQuote(const QString& text);

}  // namespace apps

}  // namespace rollagram::testing
