#include "support/x_clipboard_reader.h"

#include <QDeadlineTimer>
#include <QThread>
#include <climits>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace rollagram::support {

XClipboardReader::XClipboardReader(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  if (display_ == nullptr) return;
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display_, window_, PropertyChangeMask);
}

XClipboardReader::~XClipboardReader() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

bool XClipboardReader::hasOwner() {
  if (display_ == nullptr) return false;
  return XGetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False)) != 0;
}

std::optional<QByteArray> XClipboardReader::read(const char* target, int timeoutMs) {
  incremental_ = false;
  if (display_ == nullptr) return std::nullopt;
  const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
  const Atom wanted = XInternAtom(display_, target, False);
  const Atom property = XInternAtom(display_, "ROLLAGRAM_TEST_PASTE", False);
  const Atom incr = XInternAtom(display_, "INCR", False);
  XDeleteProperty(display_, window_, property);
  XConvertSelection(display_, clipboard, wanted, property, window_, CurrentTime);
  XFlush(display_);

  const QDeadlineTimer deadline(timeoutMs);
  // Waits for an event that `accept` takes; false at the deadline.
  const auto waitFor = [&](auto accept) {
    while (!deadline.hasExpired()) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (accept(event)) return true;
      }
      QThread::msleep(5);
    }
    return false;
  };
  const auto takeProperty = [&](Atom* type) -> std::optional<QByteArray> {
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window_, property, 0, LONG_MAX / 4, True, AnyPropertyType, type, &format, &count,
                           &remaining, &data) != Success) {
      return std::nullopt;
    }
    QByteArray bytes;
    if (data != nullptr && format == 8) bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(count));
    if (data != nullptr) XFree(data);
    XFlush(display_);
    return bytes;
  };

  std::optional<XSelectionEvent> answer;
  waitFor([&](const XEvent& event) {
    if (event.type != SelectionNotify) return false;
    answer = event.xselection;
    return true;
  });
  if (!answer || answer->property == None) return std::nullopt;
  Atom type = None;
  auto first = takeProperty(&type);  // deleting it tells an INCR owner to send the first piece
  if (!first) return std::nullopt;
  if (type == wanted) return first;
  if (type != incr) return std::nullopt;
  incremental_ = true;

  QByteArray whole;
  while (true) {
    const bool arrived = waitFor([&](const XEvent& event) {
      return event.type == PropertyNotify && event.xproperty.atom == property &&
             event.xproperty.state == PropertyNewValue;
    });
    if (!arrived) return std::nullopt;
    auto piece = takeProperty(&type);
    if (!piece) return std::nullopt;
    if (piece->isEmpty()) return whole;  // a piece of length zero ends the transfer
    whole += *piece;
  }
}

}  // namespace rollagram::support
