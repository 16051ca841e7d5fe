#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_shm;
struct wl_compositor;
struct zwlr_layer_shell_v1;
struct wl_seat;
struct wl_output;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct zwlr_screencopy_manager_v1;
struct zwlr_virtual_pointer_manager_v1;
struct zwp_virtual_keyboard_manager_v1;

namespace rollagram::platform::wayland {

// One monitor as the compositor describes it. `logical` is its place in the compositor's layout
// (xdg-output), the coordinates every region and window position is given in.
struct Output {
  wl_output* output = nullptr;
  zxdg_output_v1* xdgOutput = nullptr;
  std::uint32_t globalName = 0;
  QString name;  // "HEADLESS-1", "DP-1"
  QRect logical;
  QSize pixels;       // the current mode
  int scale = 1;      // buffer pixels per logical pixel
  int transform = 0;  // wl_output.transform; 0 = normal
};

// A client connection to a Wayland compositor with the globals the backend uses bound. Not
// thread-safe: each service opens its own connection and uses it from one thread at a time
// (guarding it with mutex() where it is shared).
class Connection {
 public:
  // Connects to `displayName` (a socket name in XDG_RUNTIME_DIR or a path; empty = WAYLAND_DISPLAY)
  // and waits until the outputs are described. nullptr with the reason when that fails.
  static std::unique_ptr<Connection> open(const std::string& displayName, std::string* error);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  wl_display* display() const { return display_; }
  wl_shm* shm() const { return shm_; }
  wl_seat* seat() const { return seat_; }
  wl_compositor* compositor() const { return compositor_; }
  zwlr_layer_shell_v1* layerShell() const { return layerShell_; }
  // The display this connection was opened for, as given to open().
  const std::string& displayName() const { return displayName_; }
  zwlr_screencopy_manager_v1* screencopy() const { return screencopy_; }
  zwlr_virtual_pointer_manager_v1* virtualPointer() const { return virtualPointer_; }
  zwp_virtual_keyboard_manager_v1* virtualKeyboard() const { return virtualKeyboard_; }
  std::uint32_t screencopyVersion() const { return screencopyVersion_; }
  // Every interface name the compositor offers, for choosing a service set and naming what lacks.
  const std::set<std::string>& interfaces() const { return interfaces_; }
  bool offers(const std::string& interfaceName) const { return interfaces_.count(interfaceName) != 0; }

  const std::vector<std::unique_ptr<Output>>& outputs() const { return outputs_; }
  // The union of all outputs' logical rectangles.
  QRect layoutBounds() const;

  // Sends what is queued and dispatches events until `done` holds. False when the connection
  // broke, `timeoutMs` passed (negative: no limit) or `stopFd` became readable.
  bool dispatchUntil(const std::function<bool()>& done, int timeoutMs = -1, int stopFd = -1);
  bool roundtrip();
  bool isLost() const;
  // Sends queued requests without waiting for anything.
  void flush();

  std::mutex& mutex() { return mutex_; }

  // Registry listener entries.
  static void onGlobalTrampoline(void* data, wl_registry* registry, std::uint32_t name, const char* interfaceName,
                                 std::uint32_t version);
  static void onGlobalRemoveTrampoline(void* data, wl_registry* registry, std::uint32_t name);

 private:
  Connection() = default;
  void onGlobal(wl_registry* registry, std::uint32_t name, const char* interfaceName, std::uint32_t version);
  void describeOutput(Output& output);

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_shm* shm_ = nullptr;
  wl_seat* seat_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  zwlr_layer_shell_v1* layerShell_ = nullptr;
  std::string displayName_;
  zxdg_output_manager_v1* xdgOutputManager_ = nullptr;
  zwlr_screencopy_manager_v1* screencopy_ = nullptr;
  zwlr_virtual_pointer_manager_v1* virtualPointer_ = nullptr;
  zwp_virtual_keyboard_manager_v1* virtualKeyboard_ = nullptr;
  std::uint32_t screencopyVersion_ = 0;
  std::set<std::string> interfaces_;
  std::vector<std::unique_ptr<Output>> outputs_;
  std::mutex mutex_;
};

}  // namespace rollagram::platform::wayland
