#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <vector>

struct _XDisplay;

namespace rollagram::platform::x11::testing {

// A deterministic picture: every pixel differs from its neighbours, so a shifted or
// mis-converted grab cannot match by chance.
QImage patternImage(QSize size, int seed);

// An X client of the test's own: creates top-level windows with known pixels and properties
// and counts the input events they receive. Losing the server does not end the test program.
class TestClient {
 public:
  TestClient();  // on DISPLAY
  ~TestClient();
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  bool isOpen() const { return display_ != nullptr; }
  _XDisplay* display() const { return display_; }
  unsigned long root() const;

  struct WindowSpec {
    QRect bounds;
    std::int32_t pid = 0;  // _NET_WM_PID; 0 leaves it out
    QString instance = QStringLiteral("rolltest");
    QString className = QStringLiteral("RollTest");
    QString title;
    const char* windowType = nullptr;  // e.g. "_NET_WM_WINDOW_TYPE_DOCK"
    bool map = true;
    bool redirect = false;  // keep the contents off screen (Composite), as a compositor does
  };
  unsigned long createWindow(const WindowSpec& spec);
  // A client inside a frame window, as a reparenting window manager arranges it: the frame is
  // the root's child, the client carries WM_STATE and sits at `offset` inside the frame.
  unsigned long createFramedWindow(const WindowSpec& spec, QPoint offset);
  // Paints `image` into the window at (0, 0) and waits until the server has done it.
  void paint(unsigned long window, const QImage& image);
  // Makes `image` the window's background: the server paints it again wherever the window is
  // exposed, as a client that redraws on Expose would.
  void paintKept(unsigned long window, const QImage& image);
  void raise(unsigned long window);
  void unmap(unsigned long window);
  void focus(unsigned long window);
  void setStackingProperty(const std::vector<unsigned long>& bottomToTop);
  // A RandR monitor, as `xrandr --setmonitor` makes it; one that takes the server's output
  // replaces the monitor the server made for it.
  void setMonitor(const char* name, QRect frame, bool primary, bool takesOutput);
  void sync();

  // Input the windows received so far (events are read when asked).
  struct Counts {
    int wheelDown = 0;                       // button 5
    int wheelUp = 0;                         // button 4
    std::vector<unsigned long> keysPressed;  // keysyms
  };
  Counts counts();

 private:
  _XDisplay* display_ = nullptr;
  Counts counts_;
};

}  // namespace rollagram::platform::x11::testing
