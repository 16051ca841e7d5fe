#include "overlays/window_picker_model.h"

namespace rollagram::overlays {

std::vector<platform::WindowInfo> pickableWindows(const std::vector<platform::WindowInfo>& windows,
                                                  std::int32_t ownPid) {
  std::vector<platform::WindowInfo> result;
  for (const platform::WindowInfo& window : windows) {
    if (window.layer != 0 || !window.isOnScreen) continue;
    if (window.pid != 0 && window.pid == ownPid) continue;
    if (window.bounds.width() <= 50 || window.bounds.height() <= 50) continue;
    result.push_back(window);
  }
  return result;
}

std::optional<platform::WindowInfo> windowUnder(const std::vector<platform::WindowInfo>& windows, QPoint point) {
  for (const platform::WindowInfo& window : windows) {
    if (window.bounds.contains(point)) return window;
  }
  return std::nullopt;
}

QString windowLabel(const platform::WindowInfo& window) {
  if (window.title.isEmpty()) return window.ownerName;
  return window.ownerName + QStringLiteral(" — ") + window.title;
}

}  // namespace rollagram::overlays
