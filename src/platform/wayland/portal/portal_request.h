#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

#include "platform/types.h"

namespace rollagram::platform::wayland {

// The answer to one request to the desktop portal: the results of its Response, or why there
// are none.
struct PortalResult {
  QVariantMap results;
  std::optional<PlatformError> error;
};

// Calls `method` of org.freedesktop.portal.`portal` (e.g. "Screenshot") on the desktop portal
// with `arguments` followed by `options` (a handle_token is added) and waits for the request's
// Response, running a local event loop meanwhile. The desktop may ask the user first, so the wait
// is long; a cancelled or refused request is an error naming which (Kind::failed: there is no
// other way to the screen to fall back on).
PortalResult callPortal(const QDBusConnection& bus, const QString& portal, const QString& method,
                        const QVariantList& arguments, QVariantMap options, int timeoutMs = 120000);

// The version of org.freedesktop.portal.`portal` the desktop offers; 0 when it offers none (no
// portal service, or no backend for that portal).
unsigned portalVersion(const QDBusConnection& bus, const QString& portal);

}  // namespace rollagram::platform::wayland
