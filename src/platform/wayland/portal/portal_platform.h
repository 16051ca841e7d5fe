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

// The service set for such desktops whose portal also offers screen casts (KDE Plasma and
// others): grabs and streams from a screen cast of the monitor, read over PipeWire, and input
// through a remote-desktop session, each allowed by the user in the desktop's dialog.
std::unique_ptr<Platform> createPortalCastPlatform(std::unique_ptr<Connection> connection);

}  // namespace rollagram::platform::wayland
