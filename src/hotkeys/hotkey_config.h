#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>
#include <optional>

namespace rollagram::hotkeys {

// The five capture kinds with a hotkey of their own. The value names the settings key
// ("hotkey_<value>") and orders the slots in the preferences.
enum class HotkeySlot : int {
  scrolling = 1,
  region = 2,
  ocr = 3,
  repeatCapture = 4,
  windowCapture = 5,
};

inline constexpr std::array<HotkeySlot, 5> kAllSlots{HotkeySlot::scrolling, HotkeySlot::region, HotkeySlot::ocr,
                                                     HotkeySlot::repeatCapture, HotkeySlot::windowCapture};

// A binding: macOS virtual key code and Carbon modifier mask (see platform/hotkey_service.h),
// kept in that form whatever the desktop so stored bindings mean the same everywhere.
struct HotkeyConfig {
  std::uint32_t keyCode = 0;
  std::uint32_t modifiers = 0;
  bool operator==(const HotkeyConfig&) const = default;
};

// Command + Shift: Ctrl+Shift on Linux.
inline constexpr std::uint32_t kBuiltInModifiers = 0x300;
inline constexpr std::uint32_t kEscapeKeyCode = 53;
inline constexpr std::uint32_t kEscapeHotKeyId = 2;

// Why `config` may not be a global hotkey, or null when it may: it takes its keys from every
// application, so it needs Ctrl, Alt or Meta (a key alone or with Shift would stop the user
// typing it anywhere), and Escape is left to end the capture in progress.
const char* globalBindingProblem(const HotkeyConfig& config);
inline bool isGlobalBinding(const HotkeyConfig& config) { return globalBindingProblem(config) == nullptr; }

// ⌘⇧1, ⌘⇧2, ⌘⇧3, ⌘⇧4, ⌘⇧W.
HotkeyConfig builtInConfig(HotkeySlot slot);
// The id under which a slot is registered: 1, 3, 4, 5, 6 (2 is Escape's).
std::uint32_t hotKeyId(HotkeySlot slot);
int slotValue(HotkeySlot slot);

// UTF-8 JSON object {"keyCode": n, "modifiers": n}.
QByteArray encodeConfig(const HotkeyConfig& config);
// Only an object whose two members are whole numbers in the unsigned 32-bit range decodes;
// other members are ignored.
std::optional<HotkeyConfig> decodeConfig(const QByteArray& data);

}  // namespace rollagram::hotkeys
