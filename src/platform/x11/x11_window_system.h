#pragma once

#include "platform/window_system.h"
#include "platform/x11/connection.h"

namespace rollagram::platform::x11 {

// Monitors from RandR, the pointer, and top-level windows from the EWMH stacking list (or,
// without a window manager, the root's children in stacking order).
class X11WindowSystem final : public WindowSystem {
 public:
  explicit X11WindowSystem(Connection& connection) : connection_(connection) {}

  std::vector<DisplayInfo> displays() override;
  QSize screenSize() override;
  double scaleFactor() override { return 1.0; }
  QPoint pointerLocation() override;
  void warpPointer(QPoint location) override;
  std::vector<WindowInfo> windows(bool onScreenOnly) override;
  std::optional<QString> identifierOfProcess(std::int32_t pid) override;
  std::optional<WindowId> focusedWindow() override;
  bool activateWindow(WindowId id) override;
  bool hasCompositingManager() override;

 private:
  Connection& connection_;
};

}  // namespace rollagram::platform::x11
