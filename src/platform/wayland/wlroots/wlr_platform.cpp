#include "platform/wayland/wlroots/wlr_platform.h"

#include <QStringList>

#include "platform/wayland/connection.h"
#include "platform/wayland/output_services.h"
#include "platform/wayland/wlroots/sway_hotkey_service.h"
#include "platform/wayland/wlroots/sway_ipc.h"
#include "platform/wayland/wlroots/sway_window_system.h"
#include "platform/wayland/wlroots/wlr_frame_stream.h"
#include "platform/wayland/wlroots/wlr_input_injector.h"
#include "platform/wayland/wlroots/wlr_screen_grabber.h"

namespace rollagram::platform::wayland {

namespace {

class WlrPermissions final : public Permissions {
 public:
  WlrPermissions(Connection& connection, WlrInputInjector& injector, bool hasSwayIpc)
      : connection_(connection), injector_(injector), hasSwayIpc_(hasSwayIpc) {}

  bool canCaptureScreen() override { return connection_.screencopy() != nullptr; }
  bool canInjectInput() override { return injector_.hasPointer(); }
  bool canMonitorInput() override { return false; }
  QString missingDescription() override {
    QStringList missing;
    if (!canCaptureScreen()) missing << QStringLiteral("wlr-screencopy missing: the screen cannot be captured");
    if (!injector_.hasPointer())
      missing << QStringLiteral("wlr-virtual-pointer missing: auto-scroll cannot turn the wheel");
    if (!injector_.hasKeyboard())
      missing << QStringLiteral("virtual-keyboard missing: auto-scroll cannot press Page Down");
    if (!hasSwayIpc_) {
      missing << QStringLiteral("no sway IPC socket (SWAYSOCK): no window list for window captures");
      missing << QStringLiteral(
          "Global hotkeys are not available on this compositor: use the tray menu, or bind keys to `rollagram "
          "FLOW` in its configuration");
    }
    missing << QStringLiteral("Scroll events of other applications cannot be observed on Wayland");
    return missing.join(QLatin1Char('\n'));
  }

 private:
  Connection& connection_;
  WlrInputInjector& injector_;
  bool hasSwayIpc_ = false;
};

class WlrPlatform final : public Platform {
 public:
  WlrPlatform(std::unique_ptr<Connection> connection, std::string displayName, std::string ipcPath,
              core::Scheduler& scheduler)
      : connection_(std::move(connection)),
        displayName_(std::move(displayName)),
        ipcPath_(ipcPath),
        scheduler_(scheduler),
        injector_(displayName_),
        windowSystem_(*connection_, ipcPath, injector_),
        grabber_(displayName_, [this](WindowId id) { return windowSystem_.windowBounds(id); }),
        permissions_(*connection_, injector_, !ipcPath.empty()) {}

  QString name() const override { return QStringLiteral("wayland"); }
  WindowSystem& windowSystem() override { return windowSystem_; }
  ScreenGrabber& screenGrabber() override { return grabber_; }
  InputInjector& inputInjector() override { return injector_; }
  Accessibility& accessibility() override { return accessibility_; }
  Permissions& permissions() override { return permissions_; }
  HotkeyService& hotkeyService() override {
    // Opened on first use: the binding events need a connection and a thread of their own.
    if (!hotkeys_ && !ipcPath_.empty()) hotkeys_ = std::make_unique<SwayHotkeyService>(ipcPath_, scheduler_);
    if (hotkeys_) return *hotkeys_;
    return noHotkeys_;
  }
  std::unique_ptr<FrameStream> createFrameStream() override { return std::make_unique<WlrFrameStream>(displayName_); }
  std::unique_ptr<ScrollListener> createScrollListener() override { return std::make_unique<NoScrollListener>(); }

 private:
  std::unique_ptr<Connection> connection_;
  std::string displayName_;
  std::string ipcPath_;
  core::Scheduler& scheduler_;
  WlrInputInjector injector_;
  SwayWindowSystem windowSystem_;
  WlrScreenGrabber grabber_;
  WlrPermissions permissions_;
  UnavailableAccessibility accessibility_;
  NoHotkeyService noHotkeys_;
  std::unique_ptr<SwayHotkeyService> hotkeys_;
};

}  // namespace

std::unique_ptr<Platform> createWlrPlatform(std::unique_ptr<Connection> connection, const std::string& displayName,
                                            core::Scheduler& scheduler, std::string*) {
  return std::make_unique<WlrPlatform>(std::move(connection), displayName, SwayIpc::socketPath(), scheduler);
}

}  // namespace rollagram::platform::wayland
