#pragma once

#include <cstdint>
#include <functional>

namespace rollagram::platform {

// Carbon modifier bits, the form in which bindings are stored.
namespace carbon {
inline constexpr std::uint32_t kCommand = 0x100;  // Ctrl on Linux
inline constexpr std::uint32_t kShift = 0x200;
inline constexpr std::uint32_t kOption = 0x800;    // Alt
inline constexpr std::uint32_t kControl = 0x1000;  // Meta (Super)
}  // namespace carbon

// System-wide key combinations: pressed in whichever application is in front, they reach the
// registered id. Registrations are independent handles: registering again for an id does not
// replace an earlier registration, only unregisterHotkey() removes one.
// Use from the main thread only.
class HotkeyService {
 public:
  using Handle = std::uint64_t;  // 0 is never a valid handle
  using Callback = std::function<void(std::uint32_t id)>;

  // Statuses besides 0 (ok); X protocol errors come as their positive error codes, e.g. 10
  // (BadAccess) when another client already holds the combination.
  static constexpr int kNoSuchKey = -1;          // the key code has no key on this keyboard
  static constexpr int kAlreadyRegistered = -2;  // this service already holds the combination
  static constexpr int kUnavailable = -3;        // no connection to the window system

  struct Result {
    int status = 0;
    Handle handle = 0;  // set only when status is 0
    bool ok() const { return status == 0 && handle != 0; }
  };

  virtual ~HotkeyService() = default;

  // keyCode: macOS virtual key code; modifiers: Carbon mask (bits above; others are ignored).
  virtual Result registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t id) = 0;
  // Unknown or already removed handles are ignored.
  virtual void unregisterHotkey(Handle handle) = 0;
  // Called on the main thread with the id of the pressed registration.
  virtual void setCallback(Callback callback) = 0;

 protected:
  HotkeyService() = default;
  HotkeyService(const HotkeyService&) = delete;
  HotkeyService& operator=(const HotkeyService&) = delete;
};

}  // namespace rollagram::platform
