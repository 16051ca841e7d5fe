#include "hotkeys/hotkey_config.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

#include "platform/hotkey_service.h"

namespace rollagram::hotkeys {

namespace {

std::optional<std::uint32_t> unsignedMember(const QJsonObject& object, const char* name) {
  const QJsonValue value = object.value(QLatin1String(name));
  if (!value.isDouble()) return std::nullopt;
  const double number = value.toDouble();
  if (!(number >= 0 && number <= 4294967295.0) || std::floor(number) != number) return std::nullopt;
  return static_cast<std::uint32_t>(number);
}

}  // namespace

int slotValue(HotkeySlot slot) { return static_cast<int>(slot); }

const char* globalBindingProblem(const HotkeyConfig& config) {
  if (config.keyCode == kEscapeKeyCode) return "Escape ends a capture";
  constexpr std::uint32_t chordModifiers =
      platform::carbon::kCommand | platform::carbon::kOption | platform::carbon::kControl;
  if ((config.modifiers & chordModifiers) == 0) return "it needs Ctrl, Alt or Meta";
  return nullptr;
}

HotkeyConfig builtInConfig(HotkeySlot slot) {
  switch (slot) {
    case HotkeySlot::scrolling:
      return {18, kBuiltInModifiers};
    case HotkeySlot::region:
      return {19, kBuiltInModifiers};
    case HotkeySlot::ocr:
      return {20, kBuiltInModifiers};
    case HotkeySlot::repeatCapture:
      return {21, kBuiltInModifiers};
    case HotkeySlot::windowCapture:
      return {13, kBuiltInModifiers};
  }
  return {18, kBuiltInModifiers};
}

std::uint32_t hotKeyId(HotkeySlot slot) {
  return slot == HotkeySlot::scrolling ? 1 : static_cast<std::uint32_t>(slotValue(slot)) + 1;
}

QByteArray encodeConfig(const HotkeyConfig& config) {
  QJsonObject object;
  object.insert(QStringLiteral("keyCode"), static_cast<qint64>(config.keyCode));
  object.insert(QStringLiteral("modifiers"), static_cast<qint64>(config.modifiers));
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<HotkeyConfig> decodeConfig(const QByteArray& data) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(data, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  const auto keyCode = unsignedMember(object, "keyCode");
  const auto modifiers = unsignedMember(object, "modifiers");
  if (!keyCode || !modifiers) return std::nullopt;
  return HotkeyConfig{*keyCode, *modifiers};
}

}  // namespace rollagram::hotkeys
