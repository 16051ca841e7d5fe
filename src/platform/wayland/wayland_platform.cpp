#include "platform/wayland/wayland_platform.h"

#include "platform/wayland/connection.h"
#ifdef ROLLAGRAM_HAVE_MUTTER
#include "platform/wayland/gnome/mutter_platform.h"
#include "platform/wayland/gnome/mutter_session.h"
#endif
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
#ifdef ROLLAGRAM_HAVE_MUTTER
  // GNOME: mutter's screen-cast service on the session bus.
  if (mutterScreenCastOffered()) return createMutterPlatform(std::move(connection));
#endif
  if (error) {
    *error =
        "this Wayland compositor offers neither wlr-screencopy nor GNOME's screen-cast service "
        "(org.gnome.Mutter.ScreenCast); only wlroots compositors (sway and others) and GNOME are supported";
  }
  return nullptr;
}

}  // namespace rollagram::platform::wayland
