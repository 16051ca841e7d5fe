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

// Picks the backend: `backend` "x11" or one added with addPlatformBackend; empty means the ROLLAGRAM_PLATFORM
// environment variable, and without it "x11" when an X display is reachable. Returns nullptr (and the reason in *error
// when given) when the chosen backend cannot start or is not built in. `scheduler` must outlive the Platform; listeners
// post their events through it.
std::unique_ptr<Platform> createPlatform(core::Scheduler& scheduler, const std::string& backend = {},
                                         std::string* error = nullptr);

}  // namespace rollagram::platform
