#pragma once
// The result window on a private Xvfb, driven by real X input (XTest) the way a user drives it,
// and read back from the X server as any screenshot program would.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QToolButton>
#include <QWindow>
#include <climits>
#include <optional>

#include "editor/result_window.h"
#include "support/xvfb_qt_test.h"

// Xlib's macros (None, Bool, Status) clash with Qt and GoogleTest: included last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace rollagram::editor {

class EditorX11Test : public rollagram::testing::XvfbQtTest {
 protected:
  void SetUp() override {
    XvfbQtTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    reader_ = XOpenDisplay(nullptr);
    ASSERT_NE(reader_, nullptr);
    readerWindow_ = XCreateSimpleWindow(reader_, DefaultRootWindow(reader_), 0, 0, 1, 1, 0, 0, 0);
  }
  void TearDown() override {
    if (reader_ != nullptr) XCloseDisplay(reader_);
    XvfbQtTest::TearDown();
  }

  // Asks the clipboard's owner for `target` the way any other X program would; nullopt when the
  // owner refuses or does not answer.
  std::optional<QByteArray> readClipboard(const char* target) {
    const Atom clipboard = XInternAtom(reader_, "CLIPBOARD", False);
    const Atom wanted = XInternAtom(reader_, target, False);
    const Atom property = XInternAtom(reader_, "ROLLAGRAM_TEST_PASTE", False);
    XConvertSelection(reader_, clipboard, wanted, property, readerWindow_, CurrentTime);
    XFlush(reader_);
    std::optional<XSelectionEvent> answer;
    waitFor([&] {
      while (!answer && XPending(reader_) > 0) {
        XEvent event;
        XNextEvent(reader_, &event);
        if (event.type == SelectionNotify) answer = event.xselection;
      }
      return answer.has_value();
    });
    if (!answer || answer->property == 0) return std::nullopt;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(reader_, readerWindow_, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
                           &count, &remaining, &data) != Success) {
      return std::nullopt;
    }
    QByteArray bytes;
    // A small image fits one property; an incremental transfer here would be a fault of its own.
    if (type == wanted && format == 8) bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(count));
    if (data != nullptr) XFree(data);
    if (type != wanted) return std::nullopt;
    return bytes;
  }

  // What the X server shows in `rect` (screen pixels), as any screenshot program would read it.
  QImage screenPixels(const QRect& rect) {
    XImage* shot = XGetImage(reader_, DefaultRootWindow(reader_), rect.x(), rect.y(), unsigned(rect.width()),
                             unsigned(rect.height()), AllPlanes, ZPixmap);
    if (shot == nullptr) return {};
    QImage image(rect.size(), QImage::Format_RGB32);
    for (int y = 0; y < rect.height(); ++y) {
      for (int x = 0; x < rect.width(); ++x) image.setPixel(x, y, QRgb(XGetPixel(shot, x, y)) | 0xff000000u);
    }
    XDestroyImage(shot);
    return image;
  }

  // Shows the window and waits until it is on screen with keyboard focus, so X input reaches it.
  static void showOnScreen(ResultWindow& window) {
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.windowHandle() != nullptr && window.windowHandle()->isExposed(); }));
    window.activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &window; }));
  }

  // Lets the server deliver what XTest queued and Qt handle it.
  static void settle() {
    waitFor([] { return false; }, 30);
  }

  void movePointerTo(QWidget* widget, QPoint local) {
    const QPoint global = widget->mapToGlobal(local);
    XTestFakeMotionEvent(reader_, -1, global.x(), global.y(), 0);
    XFlush(reader_);
    settle();
  }

  void pressButton(bool down) {
    XTestFakeButtonEvent(reader_, 1, down ? True : False, 0);
    XFlush(reader_);
    settle();
  }

  void clickOn(QWidget* widget) {
    movePointerTo(widget, widget->rect().center());
    pressButton(true);
    pressButton(false);
  }

  // Press at `from`, move there in steps (as a hand does), release at `to`; widget coordinates.
  void dragOn(QWidget* widget, QPoint from, QPoint to) {
    movePointerTo(widget, from);
    pressButton(true);
    for (int step = 1; step <= 4; ++step) movePointerTo(widget, from + (to - from) * step / 4);
    pressButton(false);
  }

  // Ctrl+Z, or Ctrl+Shift+Z with `shift`.
  void pressUndoKeys(bool shift) {
    const KeyCode control = XKeysymToKeycode(reader_, XK_Control_L);
    const KeyCode shiftKey = XKeysymToKeycode(reader_, XK_Shift_L);
    const KeyCode z = XKeysymToKeycode(reader_, XK_z);
    XTestFakeKeyEvent(reader_, control, True, 0);
    if (shift) XTestFakeKeyEvent(reader_, shiftKey, True, 0);
    XTestFakeKeyEvent(reader_, z, True, 0);
    XTestFakeKeyEvent(reader_, z, False, 0);
    if (shift) XTestFakeKeyEvent(reader_, shiftKey, False, 0);
    XTestFakeKeyEvent(reader_, control, False, 0);
    XFlush(reader_);
    settle();
  }

  static QToolButton* toolButton(const ResultWindow& window, const QString& tooltip) {
    for (QToolButton* button : window.toolButtons()) {
      if (button->toolTip() == tooltip) return button;
    }
    return nullptr;
  }

  // Writes what the X server shows in `rect` to test-output/editor/`name`, for a person to look at.
  QImage saveScreen(const QRect& rect, const QString& name) {
    const QImage shot = screenPixels(rect);
    QDir().mkpath(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR));
    EXPECT_TRUE(shot.save(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR "/") + name)) << name.toStdString();
    return shot;
  }
  QImage saveWindow(const QWidget& window, const QString& name) {
    return saveScreen(QRect(window.mapToGlobal(QPoint(0, 0)), window.size()), name);
  }

  Display* reader_ = nullptr;
  Window readerWindow_ = 0;
};

}  // namespace rollagram::editor
