#pragma once

#include <memory>
#include <string>

#include "core/scheduler.h"
#include "platform/platform.h"

namespace rollagram::platform::x11 {

// The X11 backend on the display named by DISPLAY (or `displayName` when not empty). Returns
// nullptr, with the reason in *error, when no X display can be opened.
std::unique_ptr<Platform> createX11Platform(core::Scheduler& scheduler, std::string* error = nullptr,
                                            const std::string& displayName = {});

}  // namespace rollagram::platform::x11
