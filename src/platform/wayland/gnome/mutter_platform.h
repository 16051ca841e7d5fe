#pragma once

#include <memory>

#include "core/scheduler.h"
#include "platform/platform.h"

namespace rollagram::platform::wayland {

class Connection;

// The GNOME service set: mutter's own D-Bus services (ScreenCast over PipeWire for grabs and
// streams, RemoteDesktop for input), monitors from the Wayland outputs. mutter without
// gnome-shell has no window list and no global key bindings; both are named as missing.
// `connection` is the one that found the compositor.
std::unique_ptr<Platform> createMutterPlatform(std::unique_ptr<Connection> connection);

}  // namespace rollagram::platform::wayland
