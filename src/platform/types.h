#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace rollagram::platform {

// Coordinates at this interface are X screen pixels with the origin at the top-left of the
// whole screen (all monitors together), y growing downwards. The logic above converts from its
// bottom-left point convention with WindowSystem::screenSize() and WindowSystem::scaleFactor().

// A window-system window number (an X window id on X11).
using WindowId = std::uint32_t;

// Why a platform operation failed. `domain`/`code`/`message` are what the logic reports or logs.
struct PlatformError {
  enum class Kind {
    failed,          // anything else; see message
    noDisplay,       // no display/monitor to work with
    noWindow,        // the window id is unknown or not on screen
    connectionLost,  // the display connection went away
    unavailable,     // the backend lacks what the operation needs (extension, permission)
  };

  Kind kind = Kind::failed;
  QString domain;
  int code = 0;
  QString message;
};

}  // namespace rollagram::platform
