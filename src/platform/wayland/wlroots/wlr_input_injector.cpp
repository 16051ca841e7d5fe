#include "platform/wayland/wlroots/wlr_input_injector.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/wayland/connection.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace rollagram::platform::wayland {

namespace {

// One wheel detent as libinput reports it, in the compositor's axis units.
constexpr double kAxisPerClick = 15.0;

// The evdev key for a macOS virtual key code: the keys injection uses (navigation, editing).
std::optional<std::uint32_t> evdevKeyForMacKeyCode(std::uint16_t macKeyCode) {
  static const std::map<std::uint16_t, std::uint32_t> keys = {
      {keycode::kReturn, KEY_ENTER},      {keycode::kTab, KEY_TAB},
      {keycode::kSpace, KEY_SPACE},       {keycode::kDelete, KEY_BACKSPACE},
      {keycode::kEscape, KEY_ESC},        {keycode::kHome, KEY_HOME},
      {keycode::kPageUp, KEY_PAGEUP},     {keycode::kEnd, KEY_END},
      {keycode::kPageDown, KEY_PAGEDOWN}, {keycode::kLeftArrow, KEY_LEFT},
      {keycode::kRightArrow, KEY_RIGHT},  {keycode::kDownArrow, KEY_DOWN},
      {keycode::kUpArrow, KEY_UP},        {117, KEY_DELETE},
  };
  const auto it = keys.find(macKeyCode);
  if (it == keys.end()) return std::nullopt;
  return it->second;
}

// A US keymap for the virtual keyboard, handed over in an anonymous file; -1 when xkbcommon
// cannot build one.
int keymapFile(std::uint32_t* size) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (context == nullptr) return -1;
  const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  int fd = -1;
  if (keymap != nullptr) {
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (text != nullptr) {
      const std::size_t bytes = std::strlen(text) + 1;  // the compositor reads a terminated string
      fd = memfd_create("rollagram-keymap", MFD_CLOEXEC);
      if (fd >= 0 && write(fd, text, bytes) != static_cast<ssize_t>(bytes)) {
        close(fd);
        fd = -1;
      }
      *size = static_cast<std::uint32_t>(bytes);
      std::free(text);
    }
    xkb_keymap_unref(keymap);
  }
  xkb_context_unref(context);
  return fd;
}

}  // namespace

WlrInputInjector::WlrInputInjector(std::string displayName) {
  connection_ = Connection::open(displayName, nullptr);
  if (!connection_) return;
  if (connection_->virtualKeyboard() && connection_->seat()) {
    std::uint32_t size = 0;
    const int fd = keymapFile(&size);
    if (fd >= 0) {
      keyboard_ =
          zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(connection_->virtualKeyboard(), connection_->seat());
      zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, size);
      close(fd);
    }
  }
  // The compositor refuses a virtual device with a protocol error: find out now, not on first use.
  if (!connection_->roundtrip() || connection_->isLost()) {
    keyboard_ = nullptr;
    return;
  }
  queue_ = std::make_unique<TimedEventQueue>(std::function<void()>{}, [this] { connection_->flush(); });
}

WlrInputInjector::~WlrInputInjector() {
  queue_.reset();  // sends what is queued
  if (connection_ && !connection_->isLost()) {
    if (pointer_) zwlr_virtual_pointer_v1_destroy(pointer_);
    if (keyboard_) zwp_virtual_keyboard_v1_destroy(keyboard_);
    connection_->roundtrip();
  }
}

std::uint32_t WlrInputInjector::millis() const {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count());
}

bool WlrInputInjector::hasPointer() const {
  return queue_ && !connection_->isLost() && connection_->virtualPointer() != nullptr;
}

void WlrInputInjector::ensurePointer() {
  // Made on first use: a compositor with a software cursor draws it into every screen copy once a
  // pointer exists, and a one-shot capture needs none.
  if (pointer_ == nullptr)
    pointer_ =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(connection_->virtualPointer(), connection_->seat());
}

void WlrInputInjector::sendMotion(QPoint location) {
  ensurePointer();
  const QRect bounds = connection_->layoutBounds();
  if (bounds.isEmpty()) return;
  const QPoint inside(std::clamp(location.x() - bounds.x(), 0, bounds.width() - 1),
                      std::clamp(location.y() - bounds.y(), 0, bounds.height() - 1));
  zwlr_virtual_pointer_v1_motion_absolute(
      pointer_, millis(), static_cast<std::uint32_t>(inside.x()), static_cast<std::uint32_t>(inside.y()),
      static_cast<std::uint32_t>(bounds.width()), static_cast<std::uint32_t>(bounds.height()));
  zwlr_virtual_pointer_v1_frame(pointer_);
}

bool WlrInputInjector::movePointer(QPoint location) {
  if (!hasPointer()) return false;
  std::lock_guard lock(mutex_);
  pointerAt_ = location;
  queue_->post(Clock::now(), [this, location] { sendMotion(location); });
  return true;
}

std::optional<QPoint> WlrInputInjector::lastPointerLocation() {
  std::lock_guard lock(mutex_);
  return pointerAt_;
}

bool WlrInputInjector::postWheel(QPoint location, double deltaYPixels) {
  if (!hasPointer() || !std::isfinite(deltaYPixels)) return false;
  const int clicks = std::max(1, static_cast<int>(std::lround(std::abs(deltaYPixels) / kPixelsPerWheelClick)));
  // Wayland's axis grows downwards; our deltas are negative towards the end of the content.
  const int direction = deltaYPixels < 0 ? 1 : -1;
  std::lock_guard lock(mutex_);
  Clock::time_point wheelAt = Clock::now();
  if (pointerAt_ != location) {
    pointerAt_ = location;
    wheelAt = queue_->post(wheelAt, [this, location] { sendMotion(location); }) + kSettleAfterMotion;
  }
  for (int click = 0; click < clicks; ++click) {
    queue_->post(wheelAt, [this, direction] {
      ensurePointer();
      zwlr_virtual_pointer_v1_axis_source(pointer_, WL_POINTER_AXIS_SOURCE_WHEEL);
      zwlr_virtual_pointer_v1_axis_discrete(pointer_, millis(), WL_POINTER_AXIS_VERTICAL_SCROLL,
                                            wl_fixed_from_double(kAxisPerClick * direction), direction);
      zwlr_virtual_pointer_v1_frame(pointer_);
    });
  }
  return true;
}

bool WlrInputInjector::postKey(std::uint16_t macKeyCode, bool isDown) {
  if (keyboard_ == nullptr) return false;
  const std::optional<std::uint32_t> key = evdevKeyForMacKeyCode(macKeyCode);
  if (!key) return false;
  queue_->post(Clock::now(), [this, key = *key, isDown] {
    zwp_virtual_keyboard_v1_key(keyboard_, millis(), key,
                                isDown ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  });
  return true;
}

void WlrInputInjector::releaseModifiers() {
  if (keyboard_ == nullptr) return;
  queue_->post(Clock::now(), [this] { zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0); });
}

}  // namespace rollagram::platform::wayland
