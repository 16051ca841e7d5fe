#pragma once

#include <QString>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/scheduler.h"
#include "platform/hotkey_service.h"

namespace rollagram::platform::wayland {

class SwayIpc;

// Global key combinations through sway's own bindings: each registration adds a `bindsym` whose
// command is a marked `nop`, and sway's binding events (IPC subscription, read on a thread of its
// own) say when it was pressed. Registrations live as long as the service or the sway session.
class SwayHotkeyService final : public HotkeyService {
 public:
  SwayHotkeyService(std::string ipcPath, core::Scheduler& scheduler);
  ~SwayHotkeyService() override;

  // sway's name of the combination ("Ctrl+Shift+1"); empty when the key has no name here.
  static QString bindingName(std::uint32_t keyCode, std::uint32_t modifiers);

  Result registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t id) override;
  void unregisterHotkey(Handle handle) override;
  void setCallback(Callback callback) override;

 private:
  struct Registration {
    QString combination;
    std::uint32_t id = 0;
  };
  void listen();
  void pressed(Handle handle);

  std::string ipcPath_;
  core::Scheduler& scheduler_;
  std::unique_ptr<SwayIpc> commands_;
  std::unique_ptr<SwayIpc> events_;
  std::thread listener_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  std::mutex mutex_;
  std::map<Handle, Registration> registrations_;
  Handle nextHandle_ = 1;
  Callback callback_;
  QString marker_;  // the nop text that names our bindings, unique per process
};

}  // namespace rollagram::platform::wayland
