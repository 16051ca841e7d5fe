#include "support/sway_pointer.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <QThread>
#include <cstring>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace rollagram::testing {

namespace {

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  auto** manager = static_cast<zwlr_virtual_pointer_manager_v1**>(data);
  if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    *manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, std::min(version, 2u)));
  }
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

}  // namespace

SwayPointer::SwayPointer(const QString& waylandDisplay, QSize layout) : layout_(layout) {
  display_ = wl_display_connect(waylandDisplay.toLocal8Bit().constData());
  if (display_ == nullptr) return;
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, &manager_);
  wl_display_roundtrip(display_);
  if (manager_ == nullptr) return;
  // No seat named: the compositor's default one, the seat the applications listen to.
  pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager_, nullptr);
  wl_display_roundtrip(display_);
}

SwayPointer::~SwayPointer() {
  if (pointer_ != nullptr) zwlr_virtual_pointer_v1_destroy(pointer_);
  if (manager_ != nullptr) zwlr_virtual_pointer_manager_v1_destroy(manager_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  if (display_ != nullptr) {
    wl_display_roundtrip(display_);
    wl_display_disconnect(display_);
  }
}

void SwayPointer::flush() {
  zwlr_virtual_pointer_v1_frame(pointer_);
  wl_display_roundtrip(display_);
}

void SwayPointer::moveTo(QPoint p) {
  if (!isOpen()) return;
  time_ += 16;
  zwlr_virtual_pointer_v1_motion_absolute(
      pointer_, time_, static_cast<std::uint32_t>(p.x()), static_cast<std::uint32_t>(p.y()),
      static_cast<std::uint32_t>(layout_.width()), static_cast<std::uint32_t>(layout_.height()));
  flush();
}

void SwayPointer::button(bool down) {
  if (!isOpen()) return;
  time_ += 16;
  zwlr_virtual_pointer_v1_button(pointer_, time_, BTN_LEFT,
                                 down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
  flush();
}

void SwayPointer::press() { button(true); }
void SwayPointer::release() { button(false); }

void SwayPointer::click(QPoint p) {
  moveTo(p);
  QThread::msleep(100);
  press();
  QThread::msleep(50);
  release();
}

void SwayPointer::drag(QPoint from, QPoint to) {
  moveTo(from);
  QThread::msleep(100);
  press();
  for (int step = 1; step <= 10; ++step) {
    QThread::msleep(20);
    moveTo(from + (to - from) * step / 10);
  }
  QThread::msleep(50);
  release();
}

}  // namespace rollagram::testing
