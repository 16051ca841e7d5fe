#include "platform/wayland/wayland_platform.h"

#include <QDBusConnection>
#include <cstdlib>

#include "platform/wayland/connection.h"
#include "platform/wayland/portal/portal_platform.h"
#include "platform/wayland/portal/portal_request.h"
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
  // The best service set the desktop offers: the wlroots protocols, GNOME's own services, the
  // desktop portal's screen casts, then its screenshots. ROLLAGRAM_WAYLAND_SERVICES names one
  // instead ("portal-screenshot" the last, for portals whose screen cast cannot work).
  const char* forced = std::getenv("ROLLAGRAM_WAYLAND_SERVICES");
  const std::string services = forced != nullptr ? forced : "";
  if (!services.empty() && services != "wlroots" && services != "gnome" && services != "portal" &&
      services != "portal-screenshot") {
    if (error)
      *error = "unknown ROLLAGRAM_WAYLAND_SERVICES \"" + services +
               "\" (expected wlroots, gnome, portal or portal-screenshot)";
    return nullptr;
  }
  auto allowed = [&](const char* name) { return services.empty() || services == name; };
  if (allowed("wlroots") && connection->offers("zwlr_screencopy_manager_v1")) {
    return createWlrPlatform(std::move(connection), displayName, scheduler, error);
  }
#ifdef ROLLAGRAM_HAVE_MUTTER
  if (allowed("gnome") && mutterScreenCastOffered()) return createMutterPlatform(std::move(connection));
  // Restore tokens (version 4) let the user's answer stand for later captures.
  if (allowed("portal") && portalVersion(QDBusConnection::sessionBus(), QStringLiteral("ScreenCast")) >= 4) {
    return createPortalCastPlatform(std::move(connection));
  }
#endif
  if ((allowed("portal") || services == "portal-screenshot") &&
      portalVersion(QDBusConnection::sessionBus(), QStringLiteral("Screenshot")) > 0) {
    return createPortalPlatform(std::move(connection), scheduler);
  }
  if (error) {
    if (services.empty()) {
      *error =
          "this Wayland compositor offers neither wlr-screencopy nor GNOME's screen-cast service "
          "(org.gnome.Mutter.ScreenCast), and no desktop portal offers screenshots: the screen cannot be captured";
    } else {
      *error = "the " + services + " services are not offered on this desktop";
    }
  }
  return nullptr;
}

}  // namespace rollagram::platform::wayland
