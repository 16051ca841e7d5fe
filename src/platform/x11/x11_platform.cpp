#include "platform/x11/x11_platform.h"

#include <X11/Xlib.h>

namespace rollagram::platform::x11 {

std::unique_ptr<Platform> createX11Platform(core::Scheduler& scheduler, std::string* error,
                                            const std::string& displayName) {
  if (error) *error = "the X11 backend is not finished yet";
  return nullptr;
}

}  // namespace rollagram::platform::x11
