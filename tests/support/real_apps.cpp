#include "support/real_apps.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Xlib's macros clash with Qt's names: include it last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace rollagram::testing {

bool waitUntil(const std::function<bool()>& condition, int timeoutMs, int pollMs) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QThread::msleep(static_cast<unsigned long>(pollMs));
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// XDriver

XDriver::~XDriver() { close(); }

bool XDriver::open(const std::string& display, std::string* error) {
  close();
  display_ = XOpenDisplay(display.c_str());
  if (!display_) {
    *error = "cannot open X display " + display;
    return false;
  }
  int event = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display_, &event, &errorBase, &major, &minor)) {
    *error = "the X server " + display + " has no XTest";
    close();
    return false;
  }
  return true;
}

void XDriver::close() {
  if (display_) XCloseDisplay(display_);
  display_ = nullptr;
}

QSize XDriver::screenSize() const {
  const int screen = DefaultScreen(display_);
  return {DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
}

QImage XDriver::grab(const QRect& rect) const {
  if (rect.isEmpty() || !QRect(QPoint(0, 0), screenSize()).contains(rect)) return {};
  XImage* image =
      XGetImage(display_, DefaultRootWindow(display_), rect.x(), rect.y(), static_cast<unsigned>(rect.width()),
                static_cast<unsigned>(rect.height()), AllPlanes, ZPixmap);
  if (!image) return {};
  QImage result(rect.size(), QImage::Format_RGB32);
  const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                      image->blue_mask == 0xff && image->byte_order == LSBFirst;
  for (int y = 0; y < rect.height(); ++y) {
    auto* line = reinterpret_cast<quint32*>(result.scanLine(y));
    if (direct) {
      const auto* source =
          reinterpret_cast<const quint32*>(image->data + static_cast<ptrdiff_t>(y) * image->bytes_per_line);
      for (int x = 0; x < rect.width(); ++x) line[x] = source[x] | 0xff000000u;
    } else {
      for (int x = 0; x < rect.width(); ++x) line[x] = static_cast<quint32>(XGetPixel(image, x, y)) | 0xff000000u;
    }
  }
  XDestroyImage(image);
  return result;
}

QImage XDriver::grabSettled(const QRect& rect, int settleMs, int timeoutMs) const {
  QElapsedTimer timer;
  timer.start();
  QImage previous = grab(rect);
  while (timer.elapsed() < timeoutMs) {
    QThread::msleep(static_cast<unsigned long>(settleMs));
    QImage current = grab(rect);
    if (current == previous) return current;
    previous = std::move(current);
  }
  return {};
}

namespace {

std::string textProperty(Display* display, Window window, Atom property, Atom type) {
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format, &count, &after,
                         &data) == Success &&
      data) {
    if (actualType == type && format == 8) text.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return text;
}

pid_t windowPid(Display* display, Window window) {
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  pid_t pid = 0;
  const Atom property = XInternAtom(display, "_NET_WM_PID", False);
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &actualType, &format, &count, &after,
                         &data) == Success &&
      data) {
    if (format == 32 && count == 1) pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
  }
  return pid;
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Ignores errors about windows that disappear while we look at them.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

std::string XDriver::windowName(XWindowId window) const {
  std::string name = textProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False),
                                  XInternAtom(display_, "UTF8_STRING", False));
  if (name.empty()) name = textProperty(display_, window, XA_WM_NAME, XA_STRING);
  return name;
}

QRect XDriver::windowGeometry(XWindowId window) const {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display_, window, &attributes)) return {};
  Window child = 0;
  int x = 0, y = 0;
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  return {x, y, attributes.width, attributes.height};
}

std::vector<WindowInfo> XDriver::topLevelWindows() const {
  std::vector<WindowInfo> windows;
  auto* previousHandler = XSetErrorHandler(ignoreErrors);
  auto describe = [&](Window window, bool viewable) {
    WindowInfo info;
    info.id = window;
    info.viewable = viewable;
    info.pid = windowPid(display_, window);
    XClassHint hint{nullptr, nullptr};
    if (XGetClassHint(display_, window, &hint)) {
      if (hint.res_name) info.instance = hint.res_name;
      if (hint.res_class) info.wmClass = hint.res_class;
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
    info.name = windowName(window);
    info.geometry = windowGeometry(window);
    return info;
  };
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
    const Atom wmState = XInternAtom(display_, "WM_STATE", False);
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display_, children[i], &attributes)) continue;
      const bool viewable = attributes.map_state == IsViewable;
      // A window manager's frame holds the client window (the one with WM_STATE) one level down.
      Window clientRoot = 0, clientParent = 0;
      Window* inner = nullptr;
      unsigned innerCount = 0;
      bool foundClient = false;
      if (textProperty(display_, children[i], wmState, wmState).empty() &&
          XQueryTree(display_, children[i], &clientRoot, &clientParent, &inner, &innerCount)) {
        for (unsigned j = 0; j < innerCount; ++j) {
          Atom type = 0;
          int format = 0;
          unsigned long n = 0, after = 0;
          unsigned char* data = nullptr;
          if (XGetWindowProperty(display_, inner[j], wmState, 0, 1, False, AnyPropertyType, &type, &format, &n, &after,
                                 &data) == Success &&
              type != None) {
            windows.push_back(describe(inner[j], viewable));
            foundClient = true;
          }
          if (data) XFree(data);
        }
        if (inner) XFree(inner);
      }
      if (!foundClient) windows.push_back(describe(children[i], viewable));
    }
    if (children) XFree(children);
  }
  XSync(display_, False);
  XSetErrorHandler(previousHandler);
  return windows;
}

std::optional<WindowInfo> XDriver::findWindow(const WindowMatch& match) const {
  std::optional<WindowInfo> found;
  for (const WindowInfo& info : topLevelWindows()) {
    if (!info.viewable || info.geometry.width() < match.minSize.width() ||
        info.geometry.height() < match.minSize.height()) {
      continue;
    }
    if (match.pid != 0 && info.pid != match.pid) continue;
    if (!match.wmClass.empty() && !equalIgnoringCase(match.wmClass, info.wmClass) &&
        !equalIgnoringCase(match.wmClass, info.instance)) {
      continue;
    }
    if (!match.nameContains.empty() && info.name.find(match.nameContains) == std::string::npos) continue;
    found = info;  // the topmost match wins
  }
  return found;
}

std::optional<WindowInfo> XDriver::waitForWindow(const WindowMatch& match, int timeoutMs) const {
  std::optional<WindowInfo> found;
  waitUntil([&] { return (found = findWindow(match)).has_value(); }, timeoutMs, 50);
  return found;
}

void XDriver::moveResize(XWindowId window, const QRect& geometry) const {
  XMoveResizeWindow(display_, window, geometry.x(), geometry.y(), static_cast<unsigned>(geometry.width()),
                    static_cast<unsigned>(geometry.height()));
  XSync(display_, False);
}

void XDriver::raise(XWindowId window) const {
  XRaiseWindow(display_, window);
  XSync(display_, False);
}

void XDriver::focus(XWindowId window) const {
  auto* previousHandler = XSetErrorHandler(ignoreErrors);
  XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
  XSetErrorHandler(previousHandler);
}

void XDriver::movePointer(const QPoint& point) const {
  XTestFakeMotionEvent(display_, DefaultScreen(display_), point.x(), point.y(), CurrentTime);
  XSync(display_, False);
}

void XDriver::parkPointer() const {
  const QSize size = screenSize();
  movePointer({size.width() - 1, size.height() - 1});
}

void XDriver::pressModifiers(unsigned modifiers, bool down) const {
  const std::pair<unsigned, KeySym> keys[] = {{shift, XK_Shift_L}, {control, XK_Control_L}, {alt, XK_Alt_L}};
  for (const auto& [bit, keysym] : keys) {
    if (modifiers & bit) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down, CurrentTime);
  }
}

void XDriver::wheel(const QPoint& at, int clicks, unsigned modifiers) const {
  XTestFakeMotionEvent(display_, DefaultScreen(display_), at.x(), at.y(), CurrentTime);
  pressModifiers(modifiers, true);
  const unsigned button = clicks > 0 ? 5 : 4;
  for (int i = 0; i < std::abs(clicks); ++i) {
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
  }
  pressModifiers(modifiers, false);
  XSync(display_, False);
}

void XDriver::key(const std::string& keysym, unsigned modifiers) const {
  const KeySym symbol = XStringToKeysym(keysym.c_str());
  const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display_, symbol);
  if (code == 0) return;
  pressModifiers(modifiers, true);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  pressModifiers(modifiers, false);
  XSync(display_, False);
}

void XDriver::type(const std::string& text) const {
  for (char c : text) {
    if (c == ' ') {
      key("space");
    } else if (std::isupper(static_cast<unsigned char>(c))) {
      key(std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c)))), shift);
    } else {
      key(std::string(1, c));
    }
  }
}

void XDriver::sync() const { XSync(display_, False); }

// ---------------------------------------------------------------------------------------------
// RealApp

RealApp::~RealApp() { stop(); }

QString RealApp::home() {
  if (!home_) {
    home_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/rollagram-app-XXXXXX"));
    for (const char* sub : {".config", ".cache", ".local/share", "runtime"}) QDir(home_->path()).mkpath(sub);
    QFile::setPermissions(home_->path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  return home_->path();
}

bool RealApp::start(const std::string& display, const Launch& launch, std::string* error) {
  stop();
  const QString dir = home();
  QProcessEnvironment env;
  for (const char* keep : {"PATH", "USER", "LOGNAME", "SHELL", "TMPDIR"}) {
    if (const char* value = std::getenv(keep)) env.insert(QString::fromLatin1(keep), QString::fromLocal8Bit(value));
  }
  env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
  env.insert(QStringLiteral("HOME"), dir);
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/.config"));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), dir + QStringLiteral("/.cache"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), dir + QStringLiteral("/.local/share"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir + QStringLiteral("/runtime"));
  env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
  // No session bus and no accessibility bus: nothing to wait for, nothing shared with the desktop.
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
  env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
  for (auto it = launch.environment.begin(); it != launch.environment.end(); ++it) env.insert(it.key(), it.value());

  process_ = std::make_unique<QProcess>();
  process_->setProcessEnvironment(env);
  process_->setWorkingDirectory(dir);
  process_->setProcessChannelMode(QProcess::MergedChannels);
  // Its own process group, so stop() reaches every helper process it forks.
  process_->setChildProcessModifier([] { setpgid(0, 0); });
  process_->start(launch.program, launch.arguments);
  if (!process_->waitForStarted(10000)) {
    *error = "cannot start " + launch.program.toStdString() + ": " + process_->errorString().toStdString();
    process_.reset();
    return false;
  }
  group_ = static_cast<pid_t>(process_->processId());
  return true;
}

void RealApp::stop(int timeoutMs) {
  if (!process_) return;
  if (group_ > 0) {
    ::kill(-group_, SIGTERM);
    if (!process_->waitForFinished(timeoutMs)) ::kill(-group_, SIGKILL);
    process_->waitForFinished(3000);
    // Helpers (renderers, zygotes) exit after the main process; what is still there then is killed.
    const pid_t group = group_;
    const auto gone = [group] { return ::kill(-group, 0) != 0; };
    if (!waitUntil(gone, timeoutMs)) {
      ::kill(-group_, SIGKILL);
      waitUntil(gone, 3000);
    }
  }
  output_ += process_->readAll();
  process_.reset();
  group_ = 0;
}

bool RealApp::isRunning() const { return process_ && process_->state() == QProcess::Running; }

pid_t RealApp::pid() const { return group_; }

std::string RealApp::output() {
  if (process_) output_ += process_->readAll();
  return output_.toStdString();
}

// ---------------------------------------------------------------------------------------------
// Command lines

namespace apps {

QString shellQuote(const QString& text) {
  QString quoted = text;
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

RealApp::Launch chromium(const QString& url, const QRect& geometry, double scale, const QString& profileDir) {
  // Window position and size are in device-independent pixels.
  const auto dip = [scale](int pixels) { return QString::number(static_cast<int>(std::lround(pixels / scale))); };
  RealApp::Launch launch;
  launch.program = QStringLiteral("chromium");
  launch.arguments = {
      QStringLiteral("--no-sandbox"),  // tests run as root
      QStringLiteral("--test-type"),   // no "unsupported command-line flag" info bar for --no-sandbox
      QStringLiteral("--disable-gpu"),
      QStringLiteral("--no-first-run"),
      QStringLiteral("--no-default-browser-check"),
      QStringLiteral("--disable-background-networking"),
      QStringLiteral("--disable-component-update"),
      QStringLiteral("--disable-sync"),
      QStringLiteral("--disable-breakpad"),
      QStringLiteral("--disable-features=Translate,MediaRouter,OptimizationHints"),
      QStringLiteral("--password-store=basic"),
      // Even with the switches above it looks up account and update hosts; resolve nothing.
      QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost"),
      QStringLiteral("--user-data-dir=") + profileDir,
      QStringLiteral("--force-device-scale-factor=") + QString::number(scale),
      QStringLiteral("--window-position=") + dip(geometry.x()) + QLatin1Char(',') + dip(geometry.y()),
      QStringLiteral("--window-size=") + dip(geometry.width()) + QLatin1Char(',') + dip(geometry.height()),
      QStringLiteral("--app=") + url,
  };
  return launch;
}

RealApp::Launch firefox(const QString& url, const QRect& geometry, double scale, const QString& profileDir) {
  QDir().mkpath(profileDir + QStringLiteral("/chrome"));
  QFile prefs(profileDir + QStringLiteral("/user.js"));
  if (prefs.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    const char* const lines[] = {
        // No first-run, welcome or default-browser pages.
        "browser.shell.checkDefaultBrowser\", false",
        "browser.startup.homepage_override.mstone\", \"ignore\"",
        "startup.homepage_welcome_url\", \"\"",
        "startup.homepage_welcome_url.additional\", \"\"",
        "browser.aboutwelcome.enabled\", false",
        "browser.startup.page\", 0",
        "browser.tabs.warnOnClose\", false",
        "browser.sessionstore.resume_from_crash\", false",
        "datareporting.policy.dataSubmissionEnabled\", false",
        // Nothing that connects anywhere by itself.
        "datareporting.healthreport.uploadEnabled\", false",
        "toolkit.telemetry.enabled\", false",
        "toolkit.telemetry.unified\", false",
        "app.update.enabled\", false",
        "app.update.auto\", false",
        "app.normandy.enabled\", false",
        "extensions.update.enabled\", false",
        "extensions.getAddons.cache.enabled\", false",
        "browser.safebrowsing.malware.enabled\", false",
        "browser.safebrowsing.phishing.enabled\", false",
        "browser.safebrowsing.downloads.enabled\", false",
        "browser.safebrowsing.update.enabled\", false",
        "network.captive-portal-service.enabled\", false",
        "network.connectivity-service.enabled\", false",
        "network.dns.disablePrefetch\", true",
        "network.prefetch-next\", false",
        "browser.newtabpage.enabled\", false",
        "browser.region.update.enabled\", false",
        "browser.search.update\", false",
        "services.settings.server\", \"http://127.0.0.1:9/\"",
        "dom.push.connection.enabled\", false",
        "geo.provider.network.url\", \"\"",
        "network.http.speculative-parallel-limit\", 0",
        // Remote settings, push and region lookups still resolve their hosts with all of the above:
        // every name resolves to this machine, and every HTTP(S) request goes to a closed local port.
        "network.dns.forceResolve\", \"localhost\"",
        "network.dns.native_https_query\", false",
        "network.trr.mode\", 5",
        "network.proxy.type\", 1",
        "network.proxy.http\", \"127.0.0.1\"",
        "network.proxy.http_port\", 9",
        "network.proxy.ssl\", \"127.0.0.1\"",
        "network.proxy.ssl_port\", 9",
        "network.proxy.no_proxies_on\", \"\"",
        // Jumps, not animations, and scrollbars that stay put.
        "general.smoothScroll\", false",
        "widget.gtk.overlay-scrollbars.enabled\", false",
        "toolkit.legacyUserProfileCustomizations.stylesheets\", true",
    };
    for (const char* line : lines) prefs.write(QByteArray("user_pref(\"") + line + ");\n");
    prefs.write(QByteArray("user_pref(\"layout.css.devPixelsPerPx\", \"") + QByteArray::number(scale) + "\");\n");
  }
  QFile chrome(profileDir + QStringLiteral("/chrome/userChrome.css"));
  if (chrome.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    chrome.write("#navigator-toolbox { visibility: collapse !important; }\n");
  }
  RealApp::Launch launch;
  launch.program = QStringLiteral("firefox-esr");
  launch.arguments = {QStringLiteral("--no-remote"),
                      QStringLiteral("--new-instance"),
                      QStringLiteral("--profile"),
                      profileDir,
                      QStringLiteral("--width"),
                      QString::number(geometry.width()),
                      QStringLiteral("--height"),
                      QString::number(geometry.height()),
                      url};
  launch.environment.insert(QStringLiteral("MOZ_CRASHREPORTER_DISABLE"), QStringLiteral("1"));
  launch.environment.insert(QStringLiteral("MOZ_ENABLE_WAYLAND"), QStringLiteral("0"));
  return launch;
}

RealApp::Launch xterm(const QString& title, int columns, int rows, const QPoint& position, const QString& command,
                      int scrollbackLines) {
  RealApp::Launch launch;
  launch.program = QStringLiteral("xterm");
  launch.arguments = {QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"),
                      QStringLiteral("11"), QStringLiteral("+sb"), QStringLiteral("-b"), QStringLiteral("0"),
                      QStringLiteral("-bw"), QStringLiteral("0"), QStringLiteral("-bg"), QStringLiteral("white"),
                      QStringLiteral("-fg"), QStringLiteral("black"), QStringLiteral("-sl"),
                      QString::number(scrollbackLines), QStringLiteral("-title"), title,
                      // Shift + wheel scrolls one line (a plain click scrolls five).
                      QStringLiteral("-xrm"),
                      QStringLiteral("*VT100.translations: #override \\n"
                                     " Shift <Btn4Down>: scroll-back(1,line,m) \\n"
                                     " Shift <Btn5Down>: scroll-forw(1,line,m)"),
                      QStringLiteral("-geometry"),
                      QStringLiteral("%1x%2+%3+%4").arg(columns).arg(rows).arg(position.x()).arg(position.y()),
                      QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"), command};
  launch.environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm"));
  return launch;
}

RealApp::Launch mupdf(const QString& file, int resolution) {
  RealApp::Launch launch;
  launch.program = QStringLiteral("/usr/lib/mupdf/mupdf-x11");
  launch.arguments = {QStringLiteral("-r"), QString::number(resolution), file};
  return launch;
}

namespace {

void gtkEnvironment(RealApp::Launch& launch) {
  launch.environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
  launch.environment.insert(QStringLiteral("GTK_OVERLAY_SCROLLING"), QStringLiteral("0"));
  launch.environment.insert(QStringLiteral("GTK_THEME"), QStringLiteral("Adwaita"));
}

}  // namespace

RealApp::Launch zenityTextInfo(const QString& file, const QSize& size, const QString& title) {
  RealApp::Launch launch;
  launch.program = QStringLiteral("zenity");
  launch.arguments = {QStringLiteral("--text-info"), QStringLiteral("--filename=") + file,
                      QStringLiteral("--title=") + title, QStringLiteral("--width=") + QString::number(size.width()),
                      QStringLiteral("--height=") + QString::number(size.height())};
  gtkEnvironment(launch);
  return launch;
}

RealApp::Launch featherpad(const QString& file) {
  RealApp::Launch launch;
  launch.program = QStringLiteral("featherpad");
  launch.arguments = {QStringLiteral("--standalone"), file};
  launch.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  return launch;
}

RealApp::Launch mousepad(const QString& file) {
  RealApp::Launch launch;
  launch.program = QStringLiteral("mousepad");
  launch.arguments = {QStringLiteral("--disable-server"), file};
  gtkEnvironment(launch);
  return launch;
}

}  // namespace apps

}  // namespace rollagram::testing
