// The result window on a private Xvfb: what Copy puts on the X clipboard, read back by a second
// X client that knows nothing of Qt. One QApplication per process, so one test per process (ctest
// runs each test on its own).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <chrono>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "editor/output.h"
#include "editor/result_window.h"
#include "support/xvfb_server.h"

// Xlib's macros (None, Bool, Status) clash with Qt and GoogleTest: included last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace rollagram::editor {
namespace {

class EditorX11Test : public rollagram::testing::XvfbTest {
 protected:
  void SetUp() override {
    static int testsInThisProcess = 0;
    if (++testsInThisProcess > 1) GTEST_SKIP() << "one test per process: run through ctest or --gtest_filter";
    XvfbTest::SetUp();
    if (HasFatalFailure()) return;
    static int argc = 3;
    static char* argv[] = {const_cast<char*>("test"), const_cast<char*>("-platform"), const_cast<char*>("xcb"),
                           nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    reader_ = XOpenDisplay(nullptr);
    ASSERT_NE(reader_, nullptr);
    readerWindow_ = XCreateSimpleWindow(reader_, DefaultRootWindow(reader_), 0, 0, 1, 1, 0, 0, 0);
  }
  void TearDown() override {
    if (reader_ != nullptr) XCloseDisplay(reader_);
    app_.reset();
    XvfbTest::TearDown();
  }

  // Runs the event loop until `condition` holds (the server and Qt both answer asynchronously).
  static bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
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

  std::unique_ptr<QApplication> app_;
  Display* reader_ = nullptr;
  Window readerWindow_ = 0;
};

TEST_F(EditorX11Test, CopyPutsThePngOfTheResultOnTheXClipboardForOtherPrograms) {
  // Half transparent on the left: the copy is flattened on white, as saved PNGs are.
  QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(20, 120, 200));
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 16; ++x) image.setPixelColor(x, y, QColor(0, 0, 0, 0));
  }
  AnnotationEditor editor;
  ResultWindow window(editor, image, QRectF(0, 0, 1200, 800));
  window.show();
  ASSERT_TRUE(waitFor([&] { return window.isVisible(); }));

  QPushButton* copy = nullptr;
  for (QPushButton* button : window.findChildren<QPushButton*>()) {
    if (button->text() == "Copy") copy = button;
  }
  ASSERT_NE(copy, nullptr);
  copy->click();

  const Atom clipboard = XInternAtom(reader_, "CLIPBOARD", False);
  ASSERT_TRUE(waitFor([&] { return XGetSelectionOwner(reader_, clipboard) != 0; }));
  const auto png = readClipboard("image/png");
  ASSERT_TRUE(png.has_value());
  ASSERT_TRUE(png->startsWith("\x89PNG"));
  const QImage pasted = QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
  ASSERT_EQ(pasted.size(), QSize(64, 48));
  EXPECT_EQ(pasted.pixel(3, 10), qRgb(255, 255, 255));
  EXPECT_EQ(pasted.pixel(40, 30), qRgb(20, 120, 200));
  EXPECT_EQ(pasted, flattenOnWhite(image).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

}  // namespace
}  // namespace rollagram::editor
