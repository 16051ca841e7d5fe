#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/scheduler.h"
#include "platform/hotkey_service.h"

namespace rollagram::platform::fake {

// Hotkeys of the fake desktop. Tests press combinations with press(), look at what is
// registered, and make combinations refused as if another application held them.
class FakeHotkeyService final : public HotkeyService {
 public:
  struct Registration {
    Handle handle = 0;
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;  // as given; matching looks only at the four modifier bits
    std::uint32_t id = 0;
    bool operator==(const Registration&) const = default;
  };

  explicit FakeHotkeyService(core::Scheduler& scheduler);
  ~FakeHotkeyService() override;

  Result registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t id) override;
  void unregisterHotkey(Handle handle) override;
  void setCallback(Callback callback) override;

  // Presses a combination: every registration that matches posts its id through the
  // scheduler. Returns how many matched.
  int press(std::uint32_t keyCode, std::uint32_t modifiers);
  // Registrations in the order they were made.
  std::vector<Registration> registrations() const;
  bool isRegistered(std::uint32_t keyCode, std::uint32_t modifiers) const;
  // Registering this combination fails with `status` (0 accepts it again).
  void refuse(std::uint32_t keyCode, std::uint32_t modifiers, int status);
  // Key codes above this have no key, as on a real keyboard.
  static constexpr std::uint32_t kHighestKeyCode = 127;

 private:
  struct Shared {
    Callback callback;
    std::map<Handle, Registration> registrations;
  };
  static std::uint64_t combination(std::uint32_t keyCode, std::uint32_t modifiers);

  core::Scheduler& scheduler_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::map<std::uint64_t, int> refused_;
  Handle nextHandle_ = 1;
};

}  // namespace rollagram::platform::fake
