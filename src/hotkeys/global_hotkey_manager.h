#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "hotkeys/hotkey_config.h"
#include "platform/hotkey_service.h"

namespace rollagram::hotkeys {

// The five capture hotkeys and, while a selection or capture runs, Escape. Bindings come from
// the settings store; presses reach the slot's handler on the main thread. Use from the main
// thread. Destroying the manager removes every registration.
class GlobalHotkeyManager {
 public:
  using Handler = std::function<void()>;

  explicit GlobalHotkeyManager(platform::HotkeyService& service);
  ~GlobalHotkeyManager();
  GlobalHotkeyManager(const GlobalHotkeyManager&) = delete;
  GlobalHotkeyManager& operator=(const GlobalHotkeyManager&) = delete;

  // The stored binding of a slot, or its built-in one when nothing usable is stored.
  static HotkeyConfig config(HotkeySlot slot);
  static void saveConfig(HotkeySlot slot, const HotkeyConfig& config);

  // Sets the slot's handler (empty: pressing does nothing) and registers the binding. An
  // earlier registration of the slot is not removed: callers re-register through reregisterAll().
  void registerHotkey(HotkeySlot slot, const HotkeyConfig& config, Handler handler);
  // Removes everything, then registers every slot that has a handler with its stored binding.
  void reregisterAll();
  // Removes every registration, Escape's included; the handlers stay.
  void unregisterAll();

  // Takes Escape from every application while a selection or capture runs. Does nothing when
  // it is already registered. False when it is not registered afterwards.
  bool registerEscapeHotKey();
  void releaseEscapeHotKey();
  bool isEscapeRegistered() const { return escapeRef_.has_value(); }

  bool isRegistered(HotkeySlot slot) const { return refs_[index(slot)].has_value(); }
  bool hasHandler(HotkeySlot slot) const { return static_cast<bool>(handlers_[index(slot)]); }

  // Called when Escape is pressed while registered.
  Handler onEscape;

 private:
  static std::size_t index(HotkeySlot slot) { return static_cast<std::size_t>(slotValue(slot) - 1); }
  void dispatch(std::uint32_t id);

  platform::HotkeyService& service_;
  std::array<std::optional<platform::HotkeyService::Handle>, 5> refs_;
  bool eventHandlerInstalled_ = false;
  std::optional<platform::HotkeyService::Handle> escapeRef_;
  std::array<Handler, 5> handlers_;
};

}  // namespace rollagram::hotkeys
