#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <memory>

struct wl_display;
struct wl_registry;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

// A pointer device of its own in a wlroots compositor (wlr-virtual-pointer), for tests that click
// and drag as a user does: the compositor delivers its events to whatever surface is under it.

namespace rollagram::testing {

class SwayPointer {
 public:
  // `layout` is the size of the whole output layout; positions are absolute in it.
  SwayPointer(const QString& waylandDisplay, QSize layout);
  ~SwayPointer();
  SwayPointer(const SwayPointer&) = delete;
  SwayPointer& operator=(const SwayPointer&) = delete;

  bool isOpen() const { return pointer_ != nullptr; }
  void moveTo(QPoint p);
  void press();
  void release();
  void click(QPoint p);
  // Pressed at `from`, moved in steps, released at `to`.
  void drag(QPoint from, QPoint to);

 private:
  void button(bool down);
  void flush();

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
  zwlr_virtual_pointer_v1* pointer_ = nullptr;
  QSize layout_;
  unsigned int time_ = 0;
};

}  // namespace rollagram::testing
