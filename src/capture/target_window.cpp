#include "capture/target_window.h"

#include <unistd.h>

#include "capture/coordinates.h"

namespace rollagram::capture {

std::optional<platform::WindowInfo> targetWindowAt(platform::WindowSystem& windows, QPointF point) {
  const QPoint pixel = ScreenGeometry::of(windows).pointToPixels(point);
  const auto ownPid = static_cast<std::int32_t>(getpid());
  for (const platform::WindowInfo& window : windows.windows(/*onScreenOnly=*/true)) {
    if (window.layer != 0 || window.pid == 0 || window.pid == ownPid || window.bounds.isEmpty()) continue;
    if (window.bounds.contains(pixel)) return window;
  }
  return std::nullopt;
}

}  // namespace rollagram::capture
