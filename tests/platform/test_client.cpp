#include "platform/test_client.h"

#include <cstdlib>
#include <cstring>

// X11 headers last: their macros clash with Qt and gtest names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xrandr.h>

namespace rollagram::platform::x11::testing {

QImage patternImage(QSize size, int seed) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      row[x] = qRgb((x * 7 + seed * 31) & 255, (y * 13 + seed) & 255, ((x ^ y) + seed * 5) & 255);
    }
  }
  return image;
}

TestClient::TestClient() {
  display_ = XOpenDisplay(nullptr);
  // The connection-loss test stops the server under us: keep the process alive.
  if (display_ != nullptr)
    XSetIOErrorExitHandler(
        display_, [](Display*, void*) {}, nullptr);
}

TestClient::~TestClient() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

unsigned long TestClient::root() const { return DefaultRootWindow(display_); }

unsigned long TestClient::createWindow(const WindowSpec& spec) {
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
  attributes.event_mask = ButtonPressMask | KeyPressMask;
  const Window window =
      XCreateWindow(display_, root(), spec.bounds.x(), spec.bounds.y(), static_cast<unsigned int>(spec.bounds.width()),
                    static_cast<unsigned int>(spec.bounds.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWBackPixel | CWEventMask, &attributes);
  const QByteArray instance = spec.instance.toUtf8();
  const QByteArray className = spec.className.toUtf8();
  XClassHint hint{const_cast<char*>(instance.constData()), const_cast<char*>(className.constData())};
  XSetClassHint(display_, window, &hint);
  if (spec.pid != 0) {
    const long pid = spec.pid;
    XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
  }
  if (!spec.title.isEmpty()) {
    const QByteArray title = spec.title.toUtf8();
    XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False),
                    XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.constData()), static_cast<int>(title.size()));
  }
  if (spec.windowType != nullptr) {
    const long type = static_cast<long>(XInternAtom(display_, spec.windowType, False));
    XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
  }
  if (spec.redirect) XCompositeRedirectWindow(display_, window, CompositeRedirectAutomatic);
  if (spec.map) XMapWindow(display_, window);
  sync();
  return window;
}

unsigned long TestClient::createFramedWindow(const WindowSpec& spec, QPoint offset) {
  const Window frame =
      createWindow({.bounds = QRect(spec.bounds.topLeft(), spec.bounds.size() + QSize(offset.x(), offset.y())),
                    .className = "Frame",
                    .redirect = spec.redirect});
  WindowSpec inner = spec;
  inner.map = false;
  inner.redirect = false;  // a compositor redirects the frame, not the client inside it
  const Window client = createWindow(inner);
  XReparentWindow(display_, client, frame, offset.x(), offset.y());
  const long state[2] = {1 /* NormalState */, 0};
  const Atom wmState = XInternAtom(display_, "WM_STATE", False);
  XChangeProperty(display_, client, wmState, wmState, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(state), 2);
  XMapWindow(display_, client);
  sync();
  return client;
}

void TestClient::paint(unsigned long window, const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_RGB32);
  const int screen = DefaultScreen(display_);
  // Format_RGB32 is B, G, R, X in memory: the server's 24-bit TrueColor layout.
  char* data = static_cast<char*>(std::malloc(static_cast<size_t>(image.sizeInBytes())));
  std::memcpy(data, image.constBits(), static_cast<size_t>(image.sizeInBytes()));
  XImage* ximage = XCreateImage(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen), ZPixmap, 0,
                                data, static_cast<unsigned int>(image.width()),
                                static_cast<unsigned int>(image.height()), 32, static_cast<int>(image.bytesPerLine()));
  XPutImage(display_, window, DefaultGC(display_, screen), ximage, 0, 0, 0, 0, static_cast<unsigned int>(image.width()),
            static_cast<unsigned int>(image.height()));
  XDestroyImage(ximage);  // frees data too
  sync();
}

void TestClient::paintKept(unsigned long window, const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_RGB32);
  const int screen = DefaultScreen(display_);
  const Pixmap pixmap = XCreatePixmap(display_, window, static_cast<unsigned int>(image.width()),
                                      static_cast<unsigned int>(image.height()),
                                      static_cast<unsigned int>(DefaultDepth(display_, screen)));
  char* data = static_cast<char*>(std::malloc(static_cast<size_t>(image.sizeInBytes())));
  std::memcpy(data, image.constBits(), static_cast<size_t>(image.sizeInBytes()));
  XImage* ximage = XCreateImage(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen), ZPixmap, 0,
                                data, static_cast<unsigned int>(image.width()),
                                static_cast<unsigned int>(image.height()), 32, static_cast<int>(image.bytesPerLine()));
  XPutImage(display_, pixmap, DefaultGC(display_, screen), ximage, 0, 0, 0, 0, static_cast<unsigned int>(image.width()),
            static_cast<unsigned int>(image.height()));
  XDestroyImage(ximage);
  XSetWindowBackgroundPixmap(display_, window, pixmap);
  XFreePixmap(display_, pixmap);  // the window keeps it
  XClearWindow(display_, window);
  sync();
}

void TestClient::raise(unsigned long window) {
  XRaiseWindow(display_, window);
  sync();
}

void TestClient::unmap(unsigned long window) {
  XUnmapWindow(display_, window);
  sync();
}

void TestClient::focus(unsigned long window) {
  XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
  sync();
}

void TestClient::setStackingProperty(const std::vector<unsigned long>& bottomToTop) {
  std::vector<long> values(bottomToTop.begin(), bottomToTop.end());
  XChangeProperty(display_, root(), XInternAtom(display_, "_NET_CLIENT_LIST_STACKING", False), XA_WINDOW, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(values.data()),
                  static_cast<int>(values.size()));
  sync();
}

void TestClient::setMonitor(const char* name, QRect frame, bool primary, bool takesOutput) {
  XRRMonitorInfo* monitor = XRRAllocateMonitor(display_, takesOutput ? 1 : 0);
  if (takesOutput) {
    XRRScreenResources* resources = XRRGetScreenResources(display_, root());
    monitor->outputs[0] = resources->noutput > 0 ? resources->outputs[0] : 0;
    XRRFreeScreenResources(resources);
  }
  monitor->name = XInternAtom(display_, name, False);
  monitor->primary = primary ? True : False;
  monitor->automatic = False;
  monitor->x = frame.x();
  monitor->y = frame.y();
  monitor->width = frame.width();
  monitor->height = frame.height();
  monitor->mwidth = frame.width() / 4;  // any physical size will do
  monitor->mheight = frame.height() / 4;
  XRRSetMonitor(display_, root(), monitor);
  XRRFreeMonitors(monitor);
  sync();
}

void TestClient::sync() { XSync(display_, False); }

TestClient::Counts TestClient::counts() {
  sync();
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == ButtonPress && event.xbutton.button == 5) ++counts_.wheelDown;
    if (event.type == ButtonPress && event.xbutton.button == 4) ++counts_.wheelUp;
    if (event.type == KeyPress) counts_.keysPressed.push_back(XLookupKeysym(&event.xkey, 0));
  }
  return counts_;
}

}  // namespace rollagram::platform::x11::testing
