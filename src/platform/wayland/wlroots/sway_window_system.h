#pragma once

#include <QJsonObject>
#include <QString>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/window_system.h"

namespace rollagram::platform::wayland {

class Connection;
class SwayIpc;
class WlrInputInjector;

// Windows from sway's tree (IPC get_tree), monitors from the Wayland outputs. A window's id is
// sway's container id. The pointer cannot be read by a Wayland client: pointerLocation() is the
// last place we moved it to.
class SwayWindowSystem final : public WindowSystem {
 public:
  SwayWindowSystem(Connection& connection, std::string ipcPath, WlrInputInjector& injector);
  ~SwayWindowSystem() override;

  std::vector<DisplayInfo> displays() override;
  QSize screenSize() override;
  double scaleFactor() override;
  QPoint pointerLocation() override;
  void warpPointer(QPoint location) override;
  std::vector<WindowInfo> windows(bool onScreenOnly) override;
  std::optional<QString> identifierOfProcess(std::int32_t pid) override;
  std::optional<WindowId> focusedWindow() override;
  bool activateWindow(WindowId id) override;
  bool hasCompositingManager() override { return true; }
  bool placeOwnWindow(const QString& title, const QRect& pixels, bool takesFocus) override;
  bool letInputThrough(QWindow* window, bool through) override;
  std::unique_ptr<OverlayPicture> showOverlayPicture(const QRect& pixels, const QImage& picture) override;

  // The client area of a window on the screen; nothing for unknown or hidden windows.
  std::optional<QRect> windowBounds(WindowId id);

 private:
  std::optional<QJsonObject> tree();

  Connection& connection_;
  std::string ipcPath_;
  WlrInputInjector& injector_;
  std::mutex mutex_;
  std::unique_ptr<SwayIpc> ipc_;      // reopened when it broke
  std::set<QString> placementRules_;  // titles sway already has a rule for
};

// The windows of a sway tree (get_tree's reply), front to back by focus order. Split out so the
// tree walk can be read on its own.
std::vector<WindowInfo> windowsOfSwayTree(const QJsonObject& tree, bool onScreenOnly);

}  // namespace rollagram::platform::wayland
