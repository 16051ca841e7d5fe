#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

struct _XDisplay;

namespace rollagram::platform::x11 {

// One Xlib connection of our own, with what the server offers. The display is used by one
// thread at a time: take mutex() around every use when the connection is shared.
// Losing the server never ends the process: the connection is then marked lost and Xlib
// calls on it return without results.
class Connection {
 public:
  // Opens `name` (empty: DISPLAY). nullptr with the reason in *error when it cannot be opened.
  static std::unique_ptr<Connection> open(const std::string& name, std::string* error);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  _XDisplay* display() const { return display_; }
  unsigned long root() const { return root_; }
  std::mutex& mutex() { return mutex_; }
  bool isLost() const { return lost_.load(); }

  bool hasShm() const { return hasShm_; }
  bool hasXTest() const { return hasXTest_; }
  bool hasXInput2() const { return xiOpcode_ >= 0; }
  int xiOpcode() const { return xiOpcode_; }
  bool hasDamage() const { return damageEventBase_ >= 0; }
  int damageEventBase() const { return damageEventBase_; }
  bool hasComposite() const { return hasComposite_; }
  bool hasRandr() const { return hasRandr_; }

 private:
  Connection() = default;
  static void onConnectionLost(_XDisplay* display, void* self);

  _XDisplay* display_ = nullptr;
  unsigned long root_ = 0;
  std::mutex mutex_;
  std::atomic<bool> lost_{false};
  bool hasShm_ = false;
  bool hasXTest_ = false;
  int xiOpcode_ = -1;
  int damageEventBase_ = -1;
  bool hasComposite_ = false;
  bool hasRandr_ = false;
};

// Catches the X protocol errors of the requests made while it lives, on this thread (instead of
// Xlib's default of ending the process). finish() waits for the server's replies and returns
// the first error code, 0 when none.
class ErrorTrap {
 public:
  explicit ErrorTrap(_XDisplay* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  int finish();

 private:
  _XDisplay* display_;
  ErrorTrap* previous_;
  int errorCode_ = 0;
  friend struct ErrorTrapAccess;
};

}  // namespace rollagram::platform::x11
