#pragma once

#include <QPoint>
#include <cstdint>
#include <optional>

#include "platform/types.h"

namespace rollagram::platform {

// One wheel click stands for this many pixels of scrolling. The injector turns pixel deltas
// into clicks with it and the scroll listener turns clicks back into pixels with it, so an
// injected 100-pixel step is seen as exactly 100 pixels.
inline constexpr double kPixelsPerWheelClick = 100.0;

// Keys are named by macOS virtual key codes (US layout key caps), the codes stored in hotkey
// bindings, so every backend maps the same numbers.
namespace keycode {
inline constexpr std::uint16_t kReturn = 36;
inline constexpr std::uint16_t kTab = 48;
inline constexpr std::uint16_t kSpace = 49;
inline constexpr std::uint16_t kDelete = 51;  // backspace
inline constexpr std::uint16_t kEscape = 53;
inline constexpr std::uint16_t kHome = 115;
inline constexpr std::uint16_t kPageUp = 116;
inline constexpr std::uint16_t kEnd = 119;
inline constexpr std::uint16_t kPageDown = 121;
inline constexpr std::uint16_t kLeftArrow = 123;
inline constexpr std::uint16_t kRightArrow = 124;
inline constexpr std::uint16_t kDownArrow = 125;
inline constexpr std::uint16_t kUpArrow = 126;
}  // namespace keycode

// Synthetic input, posted like hardware input: wheel events go to the window under the
// pointer, key events to the focused window. Calls return at once (no waits inside) and are
// thread-safe; a false return means nothing was posted.
class InputInjector {
 public:
  virtual ~InputInjector() = default;

  // A vertical wheel step of `deltaYPixels` at `location` (top-left screen pixels; the pointer is
  // moved there first). Negative scrolls towards the end of the content (down), positive up.
  // The delta becomes round(|delta| / kPixelsPerWheelClick) clicks, at least one.
  virtual bool postWheel(QPoint location, double deltaYPixels) = 0;
  // A key-down or key-up of a macOS virtual key code. Codes the backend cannot map return false.
  virtual bool postKey(std::uint16_t macKeyCode, bool isDown) = 0;
  // Whether a modifier key (Shift, Control, Alt, Super, AltGr; not the locks) is held down now.
  // Injected events would carry it: Ctrl held from a hotkey turns a wheel step into zoom.
  virtual bool modifiersHeld() = 0;
  // Lets go of every held modifier key, so that the next injected event carries none.
  virtual void releaseModifiers() = 0;
  // Called before a capture that will send input starts recording. A backend that must ask the
  // user first (a desktop's dialog) asks now, while nothing is recorded yet; a refusal is the error.
  virtual std::optional<PlatformError> prepare() { return std::nullopt; }

 protected:
  InputInjector() = default;
  InputInjector(const InputInjector&) = delete;
  InputInjector& operator=(const InputInjector&) = delete;
};

}  // namespace rollagram::platform
