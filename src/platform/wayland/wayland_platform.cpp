#include "platform/wayland/wayland_platform.h"

#include "platform/wayland/connection.h"
#include "platform/wayland/wlroots/wlr_platform.h"

namespace rollagram::platform::wayland {

std::unique_ptr<Platform> createWaylandPlatform(core::Scheduler& scheduler, std::string* error,
                                                const std::string& displayName) {
  std::string reason;
  std::unique_ptr<Connection> connection = Connection::open(displayName, &reason);
  if (!connection) {
    if (error) *error = reason;
    return nullptr;
  }
  if (connection->offers("zwlr_screencopy_manager_v1")) {
    return createWlrPlatform(std::move(connection), displayName, scheduler, error);
  }
  if (error) {
    *error =
        "this Wayland compositor offers no wlr-screencopy; only wlroots compositors (sway and others) are "
        "supported so far";
  }
  return nullptr;
}

}  // namespace rollagram::platform::wayland
