#include <QStringList>

#include "platform/wayland/connection.h"
#include "platform/wayland/output_services.h"
#include "platform/wayland/portal/portal_cast_capture.h"
#include "platform/wayland/portal/portal_input_injector.h"
#include "platform/wayland/portal/portal_platform.h"

namespace rollagram::platform::wayland {

namespace {

class PortalCastPermissions final : public Permissions {
 public:
  bool canCaptureScreen() override { return true; }
  // The desktop's dialog decides, when auto-scroll first sends input.
  bool canInjectInput() override { return true; }
  bool canMonitorInput() override { return false; }
  QString missingDescription() override {
    return QStringList{QStringLiteral("No window list for portal clients: window captures are not available"),
                       QStringLiteral("Global hotkeys are not available on this desktop: use the tray menu, or bind "
                                      "keys to `rollagram FLOW` in the desktop's settings"),
                       QStringLiteral("Scroll events of other applications cannot be observed on Wayland")}
        .join(QLatin1Char('\n'));
  }
};

class PortalCastPlatform final : public Platform {
 public:
  explicit PortalCastPlatform(std::unique_ptr<Connection> connection)
      : connection_(std::move(connection)),
        windowSystem_(
            *connection_, [this] { return injector_.lastPointerLocation(); },
            [this](QPoint location) { injector_.movePointer(location); }) {}

  QString name() const override { return QStringLiteral("wayland"); }
  WindowSystem& windowSystem() override { return windowSystem_; }
  ScreenGrabber& screenGrabber() override { return grabber_; }
  InputInjector& inputInjector() override { return injector_; }
  Accessibility& accessibility() override { return accessibility_; }
  Permissions& permissions() override { return permissions_; }
  HotkeyService& hotkeyService() override { return hotkeys_; }
  std::unique_ptr<FrameStream> createFrameStream() override { return std::make_unique<PortalCastFrameStream>(); }
  std::unique_ptr<ScrollListener> createScrollListener() override { return std::make_unique<NoScrollListener>(); }

 private:
  std::unique_ptr<Connection> connection_;
  PortalInputInjector injector_;
  OutputWindowSystem windowSystem_;
  PortalCastGrabber grabber_;
  UnavailableAccessibility accessibility_;
  PortalCastPermissions permissions_;
  NoHotkeyService hotkeys_;
};

}  // namespace

std::unique_ptr<Platform> createPortalCastPlatform(std::unique_ptr<Connection> connection) {
  return std::make_unique<PortalCastPlatform>(std::move(connection));
}

}  // namespace rollagram::platform::wayland
