#include "hotkeys/key_names.h"

#include <QStringList>

#include "platform/hotkey_service.h"

namespace rollagram::hotkeys {

namespace {

struct Key {
  std::uint32_t code;
  const char* name;
  int qtKey;
  int shiftedQtKey;  // what Qt reports with Shift held on a US layout; 0 when the same
};

// The key caps of the US layout by macOS virtual key code.
constexpr Key kKeys[] = {
    {0, "A", Qt::Key_A, 0},
    {1, "S", Qt::Key_S, 0},
    {2, "D", Qt::Key_D, 0},
    {3, "F", Qt::Key_F, 0},
    {4, "H", Qt::Key_H, 0},
    {5, "G", Qt::Key_G, 0},
    {6, "Z", Qt::Key_Z, 0},
    {7, "X", Qt::Key_X, 0},
    {8, "C", Qt::Key_C, 0},
    {9, "V", Qt::Key_V, 0},
    {11, "B", Qt::Key_B, 0},
    {12, "Q", Qt::Key_Q, 0},
    {13, "W", Qt::Key_W, 0},
    {14, "E", Qt::Key_E, 0},
    {15, "R", Qt::Key_R, 0},
    {16, "Y", Qt::Key_Y, 0},
    {17, "T", Qt::Key_T, 0},
    {18, "1", Qt::Key_1, Qt::Key_Exclam},
    {19, "2", Qt::Key_2, Qt::Key_At},
    {20, "3", Qt::Key_3, Qt::Key_NumberSign},
    {21, "4", Qt::Key_4, Qt::Key_Dollar},
    {22, "6", Qt::Key_6, Qt::Key_AsciiCircum},
    {23, "5", Qt::Key_5, Qt::Key_Percent},
    {24, "=", Qt::Key_Equal, Qt::Key_Plus},
    {25, "9", Qt::Key_9, Qt::Key_ParenLeft},
    {26, "7", Qt::Key_7, Qt::Key_Ampersand},
    {27, "-", Qt::Key_Minus, Qt::Key_Underscore},
    {28, "8", Qt::Key_8, Qt::Key_Asterisk},
    {29, "0", Qt::Key_0, Qt::Key_ParenRight},
    {30, "]", Qt::Key_BracketRight, Qt::Key_BraceRight},
    {31, "O", Qt::Key_O, 0},
    {32, "U", Qt::Key_U, 0},
    {33, "[", Qt::Key_BracketLeft, Qt::Key_BraceLeft},
    {34, "I", Qt::Key_I, 0},
    {35, "P", Qt::Key_P, 0},
    {36, "Return", Qt::Key_Return, 0},
    {37, "L", Qt::Key_L, 0},
    {38, "J", Qt::Key_J, 0},
    {39, "'", Qt::Key_Apostrophe, Qt::Key_QuoteDbl},
    {40, "K", Qt::Key_K, 0},
    {41, ";", Qt::Key_Semicolon, Qt::Key_Colon},
    {42, "\\", Qt::Key_Backslash, Qt::Key_Bar},
    {43, ",", Qt::Key_Comma, Qt::Key_Less},
    {44, "/", Qt::Key_Slash, Qt::Key_Question},
    {45, "N", Qt::Key_N, 0},
    {46, "M", Qt::Key_M, 0},
    {47, ".", Qt::Key_Period, Qt::Key_Greater},
    {48, "Tab", Qt::Key_Tab, Qt::Key_Backtab},
    {49, "Space", Qt::Key_Space, 0},
    {50, "`", Qt::Key_QuoteLeft, Qt::Key_AsciiTilde},
    {51, "Backspace", Qt::Key_Backspace, 0},
    {53, "Esc", Qt::Key_Escape, 0},
    {76, "Enter", Qt::Key_Enter, 0},
    {96, "F5", Qt::Key_F5, 0},
    {97, "F6", Qt::Key_F6, 0},
    {98, "F7", Qt::Key_F7, 0},
    {99, "F3", Qt::Key_F3, 0},
    {100, "F8", Qt::Key_F8, 0},
    {101, "F9", Qt::Key_F9, 0},
    {103, "F11", Qt::Key_F11, 0},
    {109, "F10", Qt::Key_F10, 0},
    {111, "F12", Qt::Key_F12, 0},
    {114, "Ins", Qt::Key_Insert, 0},
    {115, "Home", Qt::Key_Home, 0},
    {116, "PgUp", Qt::Key_PageUp, 0},
    {117, "Del", Qt::Key_Delete, 0},
    {118, "F4", Qt::Key_F4, 0},
    {119, "End", Qt::Key_End, 0},
    {120, "F2", Qt::Key_F2, 0},
    {121, "PgDown", Qt::Key_PageDown, 0},
    {122, "F1", Qt::Key_F1, 0},
    {123, "Left", Qt::Key_Left, 0},
    {124, "Right", Qt::Key_Right, 0},
    {125, "Down", Qt::Key_Down, 0},
    {126, "Up", Qt::Key_Up, 0},
};

}  // namespace

QString keyName(std::uint32_t keyCode) {
  for (const Key& key : kKeys) {
    if (key.code == keyCode) return QString::fromUtf8(key.name);
  }
  return QStringLiteral("Key%1").arg(keyCode);
}

QString bindingText(const HotkeyConfig& config) {
  QStringList parts;
  if (config.modifiers & platform::carbon::kCommand) parts << QStringLiteral("Ctrl");
  if (config.modifiers & platform::carbon::kOption) parts << QStringLiteral("Alt");
  if (config.modifiers & platform::carbon::kShift) parts << QStringLiteral("Shift");
  if (config.modifiers & platform::carbon::kControl) parts << QStringLiteral("Meta");
  parts << keyName(config.keyCode);
  return parts.join(QLatin1Char('+'));
}

std::optional<std::uint32_t> macKeyCodeForQtKey(int qtKey) {
  if (qtKey == 0) return std::nullopt;
  for (const Key& key : kKeys) {
    if (key.qtKey == qtKey || key.shiftedQtKey == qtKey) return key.code;
  }
  return std::nullopt;
}

std::uint32_t carbonModifiers(Qt::KeyboardModifiers modifiers) {
  std::uint32_t mask = 0;
  if (modifiers & Qt::ControlModifier) mask |= platform::carbon::kCommand;
  if (modifiers & Qt::AltModifier) mask |= platform::carbon::kOption;
  if (modifiers & Qt::ShiftModifier) mask |= platform::carbon::kShift;
  if (modifiers & Qt::MetaModifier) mask |= platform::carbon::kControl;
  return mask;
}

}  // namespace rollagram::hotkeys
