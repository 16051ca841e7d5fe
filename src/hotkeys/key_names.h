#pragma once

#include <QString>
#include <Qt>
#include <cstdint>
#include <optional>

#include "hotkeys/hotkey_config.h"

namespace rollagram::hotkeys {

// A binding as Linux desktops write it: "Ctrl+Shift+1", modifiers in the order Ctrl, Alt,
// Shift, Meta (command → Ctrl, option → Alt, shift → Shift, control → Meta), then the key's
// name ("A", "1", "Return", "Esc", "F5", "Left", ...). A key code without a name here shows
// as "Key" and the code, e.g. "Key10".
QString bindingText(const HotkeyConfig& config);
// Just the key's name, as in bindingText().
QString keyName(std::uint32_t keyCode);

// For recording a binding from a Qt key event (US layout key caps): the macOS key code of a
// Qt::Key, also for the shifted symbols ("!" is the key of "1"). Nothing for modifier keys
// and keys without a code here.
std::optional<std::uint32_t> macKeyCodeForQtKey(int qtKey);
// The Carbon mask of Qt's modifiers (Ctrl → command, Alt → option, Shift → shift, Meta → control).
std::uint32_t carbonModifiers(Qt::KeyboardModifiers modifiers);

}  // namespace rollagram::hotkeys
