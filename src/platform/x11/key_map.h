#pragma once

#include <cstdint>

namespace rollagram::platform::x11 {

// The X keysym for a macOS virtual key code (US layout key caps), 0 when the code has none here.
// Covers letters, digits, punctuation, Return, Tab, Space, Backspace, Escape, F1–F12, the arrows
// and Home/End/Page Up/Page Down/Forward Delete.
unsigned long keysymForMacKeyCode(std::uint16_t macKeyCode);

}  // namespace rollagram::platform::x11
