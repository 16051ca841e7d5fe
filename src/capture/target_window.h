#pragma once

#include <QPointF>
#include <optional>

#include "platform/window_system.h"

namespace rollagram::capture {

// The window a capture scrolls: the frontmost normal window of another process under a point
// (points, origin top-left).
std::optional<platform::WindowInfo> targetWindowAt(platform::WindowSystem& windows, QPointF point);

}  // namespace rollagram::capture
