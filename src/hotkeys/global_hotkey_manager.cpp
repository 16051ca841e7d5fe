#include "hotkeys/global_hotkey_manager.h"

#include <string>

#include "core/log.h"
#include "core/settings.h"
#include "hotkeys/key_names.h"

namespace rollagram::hotkeys {

namespace {

const char* slotName(HotkeySlot slot) {
  switch (slot) {
    case HotkeySlot::scrolling:
      return "scrolling";
    case HotkeySlot::region:
      return "region";
    case HotkeySlot::ocr:
      return "ocr";
    case HotkeySlot::repeatCapture:
      return "repeat";
    case HotkeySlot::windowCapture:
      return "window";
  }
  return "?";
}

// The binding as the user sees it in the menu, so the journal and the interface agree.
std::string successLine(HotkeySlot slot, const HotkeyConfig& config) {
  return core::format("[Hotkey] Registered %s for %s", bindingText(config).toStdString().c_str(), slotName(slot));
}

std::string failureLine(HotkeySlot slot, const HotkeyConfig& config, int status) {
  return core::format("[Hotkey] Registering %s for %s failed: %d", bindingText(config).toStdString().c_str(),
                      slotName(slot), status);
}

}  // namespace

GlobalHotkeyManager::GlobalHotkeyManager(platform::HotkeyService& service) : service_(service) {}

GlobalHotkeyManager::~GlobalHotkeyManager() { unregisterAll(); }

HotkeyConfig GlobalHotkeyManager::config(HotkeySlot slot) {
  const auto data = core::Settings::shared().data(core::SettingsKey::hotkey(slotValue(slot)));
  if (data) {
    if (const auto stored = decodeConfig(*data)) {
      const char* problem = globalBindingProblem(*stored);
      if (problem == nullptr) return *stored;
      // A settings file written by hand or by another program: not grabbed for the whole desktop.
      core::Log::out(core::format("[Hotkey] Stored binding %s for %s not used (%s); using %s",
                                  bindingText(*stored).toStdString().c_str(), slotName(slot), problem,
                                  bindingText(builtInConfig(slot)).toStdString().c_str()));
    }
  }
  return builtInConfig(slot);
}

void GlobalHotkeyManager::saveConfig(HotkeySlot slot, const HotkeyConfig& config) {
  core::Settings::shared().setData(core::SettingsKey::hotkey(slotValue(slot)), encodeConfig(config));
}

void GlobalHotkeyManager::registerHotkey(HotkeySlot slot, const HotkeyConfig& config, Handler handler) {
  handlers_[index(slot)] = std::move(handler);
  if (!eventHandlerInstalled_) {
    service_.setCallback([this](std::uint32_t id) { dispatch(id); });
    eventHandlerInstalled_ = true;
  }
  const auto result = service_.registerHotkey(config.keyCode, config.modifiers, hotKeyId(slot));
  if (result.ok()) {
    refs_[index(slot)] = result.handle;
    core::Log::out(successLine(slot, config));
  } else {
    core::Log::out(failureLine(slot, config, result.status));
  }
}

void GlobalHotkeyManager::unregisterAll() {
  for (auto& ref : refs_) {
    if (ref) service_.unregisterHotkey(*ref);
    ref.reset();
  }
  releaseEscapeHotKey();
  if (eventHandlerInstalled_) {
    service_.setCallback(nullptr);
    eventHandlerInstalled_ = false;
  }
}

void GlobalHotkeyManager::reregisterAll() {
  unregisterAll();
  for (HotkeySlot slot : kAllSlots) {
    if (handlers_[index(slot)]) registerHotkey(slot, config(slot), handlers_[index(slot)]);
  }
}

bool GlobalHotkeyManager::registerEscapeHotKey() {
  if (escapeRef_) return true;
  const auto result = service_.registerHotkey(kEscapeKeyCode, 0, kEscapeHotKeyId);
  if (result.ok()) escapeRef_ = result.handle;
  return escapeRef_.has_value();
}

void GlobalHotkeyManager::releaseEscapeHotKey() {
  if (!escapeRef_) return;
  service_.unregisterHotkey(*escapeRef_);
  escapeRef_.reset();
}

void GlobalHotkeyManager::dispatch(std::uint32_t id) {
  // Our ids are 1 to 6; another user of the service may register others.
  if (id < 1 || id > 6) return;
  Handler handler;
  switch (id) {
    case kEscapeHotKeyId:
      handler = onEscape;
      break;
    case 3:
    case 4:
    case 5:
    case 6:
      handler = handlers_[id - 2];
      break;
    default:
      handler = handlers_[0];
      break;
  }
  // A copy: the handler may re-register and so replace itself.
  if (handler) handler();
}

}  // namespace rollagram::hotkeys
