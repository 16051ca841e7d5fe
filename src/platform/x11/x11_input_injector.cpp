#include "platform/x11/x11_input_injector.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/x11/key_map.h"

// X11 headers last: their macros clash with Qt names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace rollagram::platform::x11 {

bool X11InputInjector::postWheel(QPoint location, double deltaYPixels) {
  if (!connection_.hasXTest() || deltaYPixels == 0 || !std::isfinite(deltaYPixels)) return false;
  const long clicks = std::max(1L, std::lround(std::fabs(deltaYPixels) / kPixelsPerWheelClick));
  const unsigned int button = deltaYPixels < 0 ? 5 : 4;

  std::lock_guard lock(connection_.mutex());
  Display* display = connection_.display();
  // Wheel events go to the window under the pointer, so the pointer goes to the location first.
  XTestFakeMotionEvent(display, DefaultScreen(display), location.x(), location.y(), CurrentTime);
  for (long i = 0; i < clicks; ++i) {
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
  }
  XSync(display, False);
  return !connection_.isLost();
}

bool X11InputInjector::postKey(std::uint16_t macKeyCode, bool isDown) {
  if (!connection_.hasXTest()) return false;
  const unsigned long keysym = keysymForMacKeyCode(macKeyCode);
  if (keysym == 0) return false;

  std::lock_guard lock(connection_.mutex());
  Display* display = connection_.display();
  const KeyCode keycode = XKeysymToKeycode(display, keysym);
  if (keycode == 0) return false;  // not on the current keyboard map
  XTestFakeKeyEvent(display, keycode, isDown ? True : False, CurrentTime);
  XSync(display, False);
  return !connection_.isLost();
}

namespace {

// Key codes of the modifiers whose state injected events would carry: Shift, Control, Mod1 (Alt),
// Mod3, Mod4 (Super), Mod5 (AltGr); Lock and Mod2 (Num Lock) are toggles, not held keys.
std::vector<KeyCode> modifierKeys(Display* display) {
  std::vector<KeyCode> keys;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return keys;
  for (int modifier : {ShiftMapIndex, ControlMapIndex, Mod1MapIndex, Mod3MapIndex, Mod4MapIndex, Mod5MapIndex}) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      const KeyCode code = map->modifiermap[modifier * map->max_keypermod + k];
      if (code != 0) keys.push_back(code);
    }
  }
  XFreeModifiermap(map);
  return keys;
}

std::vector<KeyCode> heldModifierKeys(Display* display) {
  char keymap[32] = {};
  XQueryKeymap(display, keymap);
  std::vector<KeyCode> held;
  for (KeyCode code : modifierKeys(display)) {
    if (keymap[code / 8] & (1 << (code % 8))) held.push_back(code);
  }
  return held;
}

}  // namespace

bool X11InputInjector::modifiersHeld() {
  std::lock_guard lock(connection_.mutex());
  if (connection_.isLost()) return false;
  return !heldModifierKeys(connection_.display()).empty();
}

void X11InputInjector::releaseModifiers() {
  if (!connection_.hasXTest()) return;
  std::lock_guard lock(connection_.mutex());
  Display* display = connection_.display();
  for (KeyCode code : heldModifierKeys(display)) XTestFakeKeyEvent(display, code, False, CurrentTime);
  XSync(display, False);
}

}  // namespace rollagram::platform::x11
