#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/scheduler.h"
#include "platform/platform.h"

namespace rollagram::platform {

using BackendMaker = std::function<std::unique_ptr<Platform>(core::Scheduler&)>;
// Makes another backend available under `name` (tests add the fake desktop).
void addPlatformBackend(const std::string& name, BackendMaker make);

// The backend the session asks for when none is named: ROLLAGRAM_PLATFORM when set, else "wayland" under a Wayland
// compositor without an X display (WAYLAND_DISPLAY set, DISPLAY not), else "x11" when DISPLAY is set. Empty, with
// the one-line reason in *error, when neither display is set.
std::string sessionBackend(std::string* error = nullptr);

// Picks the backend: `backend` "x11", "wayland" or one added with addPlatformBackend; empty means
// sessionBackend(). Returns nullptr (and the reason in *error
// when given) when the chosen backend cannot start or is not built in. `scheduler` must outlive the Platform; listeners
// post their events through it.
std::unique_ptr<Platform> createPlatform(core::Scheduler& scheduler, const std::string& backend = {},
                                         std::string* error = nullptr);

}  // namespace rollagram::platform
