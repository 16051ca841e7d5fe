#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <optional>
#include <vector>

#include "platform/hotkey_service.h"
#include "platform/scroll_listener.h"
#include "platform/window_system.h"

namespace rollagram::platform::wayland {

class Connection;

// What every Wayland service set knows from the outputs alone (each call takes the connection's
// lock and, for the monitors, a round trip that picks up outputs added or moved since).
std::vector<DisplayInfo> displaysOf(Connection& connection);
QSize screenSizeOf(Connection& connection);
double scaleFactorOf(Connection& connection);
QRect layoutOf(Connection& connection);

// A window system of monitors only, for desktops that list their windows to no other program.
// A Wayland client cannot read the pointer: the location is the last place the given injector
// moved it to, when there is one.
class OutputWindowSystem final : public WindowSystem {
 public:
  using LastPointer = std::function<std::optional<QPoint>()>;
  using MovePointer = std::function<void(QPoint)>;
  // `mutterRules`: the compositor focuses every window we show and places it itself, and puts black
  // behind a full-screen one.
  explicit OutputWindowSystem(Connection& connection, LastPointer lastPointer = {}, MovePointer movePointer = {},
                              bool mutterRules = false);

  std::vector<DisplayInfo> displays() override { return displaysOf(connection_); }
  QSize screenSize() override { return screenSizeOf(connection_); }
  double scaleFactor() override { return scaleFactorOf(connection_); }
  QPoint pointerLocation() override;
  void warpPointer(QPoint location) override;
  std::vector<WindowInfo> windows(bool) override { return {}; }
  std::optional<QString> identifierOfProcess(std::int32_t) override { return std::nullopt; }
  std::optional<WindowId> focusedWindow() override { return std::nullopt; }
  bool activateWindow(WindowId) override { return false; }
  bool hasCompositingManager() override { return true; }
  bool showsWindowsWithoutFocus() override { return !mutterRules_; }
  bool showsBelowFullScreen() override { return !mutterRules_; }
  bool letInputThrough(QWindow* window, bool through) override;
  std::unique_ptr<OverlayPicture> showOverlayPicture(const QRect& pixels, const QImage& picture) override;

 private:
  Connection& connection_;
  LastPointer lastPointer_;
  MovePointer movePointer_;
  bool mutterRules_ = false;
};

// A Wayland client sees no other application's input: there is nothing to listen to.
class NoScrollListener final : public ScrollListener {
 public:
  bool start(Callback) override { return false; }
  void stop() override {}
  bool isRunning() const override { return false; }
};

// For desktops without a key binding mechanism for other programs: every registration fails, and
// the menu and `rollagram FLOW` remain.
class NoHotkeyService final : public HotkeyService {
 public:
  Result registerHotkey(std::uint32_t, std::uint32_t, std::uint32_t) override { return {kUnavailable, 0}; }
  void unregisterHotkey(Handle) override {}
  void setCallback(Callback) override {}
};

}  // namespace rollagram::platform::wayland
