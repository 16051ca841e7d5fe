#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/scheduler.h"
#include "platform/hotkey_service.h"

class QSocketNotifier;

namespace rollagram::platform::x11 {

class Connection;

// Key grabs on the root window of a connection of its own. Each combination is grabbed with
// every Caps Lock / Num Lock variant so that the lock state does not matter. Presses are read
// on the main thread (a socket notifier, which needs a Qt event loop there) and delivered
// through the scheduler. Losing the X server leaves every registration dead, nothing more.
class X11HotkeyService final : public HotkeyService {
 public:
  X11HotkeyService(const std::string& displayName, core::Scheduler& scheduler);
  ~X11HotkeyService() override;

  Result registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t id) override;
  void unregisterHotkey(Handle handle) override;
  void setCallback(Callback callback) override;

  // The X modifier mask for a Carbon mask (Ctrl, Shift, Mod1 = Alt, Mod4 = Super).
  static unsigned int xModifiers(std::uint32_t carbonModifiers);

 private:
  // The modifier masks each binding is grabbed with besides its own (Caps Lock, Num Lock).
  std::vector<unsigned int> lockVariants() const;
  struct Grab {
    unsigned int keycode = 0;
    unsigned int modifiers = 0;
    std::uint32_t id = 0;
  };
  // What queued deliveries look at: they may run after an unregister or after the service is gone.
  struct Shared {
    Callback callback;
    std::map<Handle, Grab> grabs;
  };

  void readEvents();
  void ungrab(const Grab& grab);
  void findNumLockMask();
  void watchSocket();

  core::Scheduler& scheduler_;
  std::unique_ptr<Connection> connection_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  unsigned int numLockMask_ = 0;
  std::set<unsigned int> held_;  // keycodes pressed and not yet released
  Handle nextHandle_ = 1;
};

}  // namespace rollagram::platform::x11
