#pragma once

#include <memory>
#include <string>

#include "core/scheduler.h"
#include "platform/platform.h"

namespace rollagram::platform::wayland {

class Connection;

// The wlroots service set: wlr-screencopy for grabs and streams, virtual pointer and keyboard for
// input, sway's IPC for the window list. `connection` is the one that found the compositor; it
// serves the outputs.
std::unique_ptr<Platform> createWlrPlatform(std::unique_ptr<Connection> connection, const std::string& displayName,
                                            core::Scheduler& scheduler, std::string* error);

}  // namespace rollagram::platform::wayland
