#include "platform/wayland/wayland_platform.h"

#include <QDBusConnection>
#include <cstdlib>

#include "platform/wayland/connection.h"
#include "platform/wayland/portal/portal_platform.h"
#include "platform/wayland/portal/portal_request.h"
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
  // ROLLAGRAM_WAYLAND_SERVICES picks a service set by name instead of the best one offered.
  const char* forced = std::getenv("ROLLAGRAM_WAYLAND_SERVICES");
  const std::string services = forced != nullptr ? forced : "";
  if (!services.empty() && services != "wlroots" && services != "portal") {
    if (error) *error = "unknown ROLLAGRAM_WAYLAND_SERVICES \"" + services + "\" (expected wlroots or portal)";
    return nullptr;
  }
  if (services != "portal" && connection->offers("zwlr_screencopy_manager_v1")) {
    return createWlrPlatform(std::move(connection), displayName, scheduler, error);
  }
  if (services != "wlroots" && portalVersion(QDBusConnection::sessionBus(), QStringLiteral("Screenshot")) > 0) {
    return createPortalPlatform(std::move(connection), scheduler);
  }
  if (error) {
    *error =
        services == "portal"
            ? "the desktop portal offers no screenshots here (no org.freedesktop.portal.Screenshot on the session bus)"
            : "this Wayland compositor offers no wlr-screencopy and the desktop portal no screenshots: the screen "
              "cannot be captured";
  }
  return nullptr;
}

}  // namespace rollagram::platform::wayland
