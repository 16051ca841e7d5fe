#include "platform/wayland/portal/portal_platform.h"

#include <QStringList>

#include "platform/wayland/connection.h"
#include "platform/wayland/output_services.h"
#include "platform/wayland/portal/portal_screen_grabber.h"

namespace rollagram::platform::wayland {

namespace {

class NoInputInjector final : public InputInjector {
 public:
  bool postWheel(QPoint, double) override { return false; }
  bool postKey(std::uint16_t, bool) override { return false; }
  bool modifiersHeld() override { return false; }
  void releaseModifiers() override {}
};

class NoFrameStream final : public FrameStream {
 public:
  std::optional<PlatformError> start(QRect, int, FrameCallback, ErrorCallback) override {
    return PlatformError{PlatformError::Kind::unavailable, QStringLiteral("PortalPlatform"), -1, kNoStream};
  }
  void stop() override {}
  bool isRunning() const override { return false; }

  static inline const QString kNoStream = QStringLiteral(
      "Scrolling capture and GIF recording are not available on this desktop yet: they need wlr-screencopy (sway "
      "and other wlroots desktops) or GNOME's screen cast service");
};

class PortalPermissions final : public Permissions {
 public:
  bool canCaptureScreen() override { return true; }
  bool canInjectInput() override { return false; }
  bool canMonitorInput() override { return false; }
  QString missingDescription() override {
    return QStringList{NoFrameStream::kNoStream,
                       QStringLiteral("No synthetic input for portal clients here: auto-scroll cannot scroll"),
                       QStringLiteral("No window list for portal clients: window captures are not available"),
                       QStringLiteral("Global hotkeys are not available on this desktop: use the tray menu, or bind "
                                      "keys to `rollagram FLOW` in the desktop's settings"),
                       QStringLiteral("Scroll events of other applications cannot be observed on Wayland")}
        .join(QLatin1Char('\n'));
  }
};

class PortalPlatform final : public Platform {
 public:
  explicit PortalPlatform(std::unique_ptr<Connection> connection)
      : connection_(std::move(connection)),
        windowSystem_(*connection_),
        grabber_([this] { return layoutOf(*connection_); }) {}

  QString name() const override { return QStringLiteral("wayland"); }
  WindowSystem& windowSystem() override { return windowSystem_; }
  ScreenGrabber& screenGrabber() override { return grabber_; }
  InputInjector& inputInjector() override { return injector_; }
  Accessibility& accessibility() override { return accessibility_; }
  Permissions& permissions() override { return permissions_; }
  HotkeyService& hotkeyService() override { return hotkeys_; }
  std::unique_ptr<FrameStream> createFrameStream() override { return std::make_unique<NoFrameStream>(); }
  std::unique_ptr<ScrollListener> createScrollListener() override { return std::make_unique<NoScrollListener>(); }

 private:
  std::unique_ptr<Connection> connection_;
  OutputWindowSystem windowSystem_;
  PortalScreenGrabber grabber_;
  NoInputInjector injector_;
  UnavailableAccessibility accessibility_;
  PortalPermissions permissions_;
  NoHotkeyService hotkeys_;
};

}  // namespace

std::unique_ptr<Platform> createPortalPlatform(std::unique_ptr<Connection> connection, core::Scheduler&) {
  return std::make_unique<PortalPlatform>(std::move(connection));
}

}  // namespace rollagram::platform::wayland
