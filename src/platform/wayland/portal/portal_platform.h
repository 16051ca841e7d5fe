#pragma once

#include <memory>

#include "core/scheduler.h"
#include "platform/platform.h"

namespace rollagram::platform::wayland {

class Connection;

// The service set for Wayland desktops that offer neither wlr-screencopy nor GNOME's screen cast
// service but a desktop portal with screenshots: one-shot grabs through the portal, monitors from
// the Wayland outputs, and everything else named as missing.
std::unique_ptr<Platform> createPortalPlatform(std::unique_ptr<Connection> connection, core::Scheduler& scheduler);

}  // namespace rollagram::platform::wayland
