#pragma once

#include <memory>
#include <string>

#include "core/scheduler.h"
#include "platform/platform.h"

namespace rollagram::platform::wayland {

// The Wayland backend on the compositor named by WAYLAND_DISPLAY (or `displayName` when not
// empty), with the service set the compositor supports: the wlroots protocols (sway and other
// wlroots desktops), or mutter's D-Bus services on GNOME. Returns nullptr, with the reason in *error, when no
// compositor can be reached or it offers no service set we have.
std::unique_ptr<Platform> createWaylandPlatform(core::Scheduler& scheduler, std::string* error = nullptr,
                                                const std::string& displayName = {});

}  // namespace rollagram::platform::wayland
