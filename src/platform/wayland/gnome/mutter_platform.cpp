#include "platform/wayland/gnome/mutter_platform.h"

#include <QStringList>

#include "platform/wayland/connection.h"
#include "platform/wayland/gnome/mutter_frame_stream.h"
#include "platform/wayland/gnome/mutter_input_injector.h"
#include "platform/wayland/gnome/mutter_screen_grabber.h"
#include "platform/wayland/output_services.h"

namespace rollagram::platform::wayland {

namespace {

class MutterPermissions final : public Permissions {
 public:
  bool canCaptureScreen() override { return true; }
  bool canInjectInput() override { return true; }
  bool canMonitorInput() override { return false; }
  QString missingDescription() override {
    return QStringList{
        QStringLiteral(
            "No window list on GNOME without gnome-shell: capture a region or the screen instead of a window"),
        QStringLiteral("Global hotkeys are not available on GNOME: use the tray menu, or bind keys to `rollagram FLOW` "
                       "in the desktop's keyboard settings"),
        QStringLiteral("Scroll events of other applications cannot be observed on Wayland")}
        .join(QLatin1Char('\n'));
  }
};

class MutterPlatform final : public Platform {
 public:
  explicit MutterPlatform(std::unique_ptr<Connection> connection)
      : connection_(std::move(connection)),
        injector_(*connection_),
        // mutter lists windows only to gnome-shell: monitors only. It gives every new window of
        // ours the focus, places it where it likes, and draws a full-screen one over black.
        windowSystem_(
            *connection_, [this] { return injector_.lastPointerLocation(); },
            [this](QPoint location) { injector_.movePointer(location); }, true),
        grabber_(*connection_) {}

  QString name() const override { return QStringLiteral("wayland"); }
  WindowSystem& windowSystem() override { return windowSystem_; }
  ScreenGrabber& screenGrabber() override { return grabber_; }
  InputInjector& inputInjector() override { return injector_; }
  Accessibility& accessibility() override { return accessibility_; }
  Permissions& permissions() override { return permissions_; }
  HotkeyService& hotkeyService() override { return hotkeys_; }
  std::unique_ptr<FrameStream> createFrameStream() override {
    return std::make_unique<MutterFrameStream>(*connection_);
  }
  std::unique_ptr<ScrollListener> createScrollListener() override { return std::make_unique<NoScrollListener>(); }

 private:
  std::unique_ptr<Connection> connection_;
  MutterInputInjector injector_;
  OutputWindowSystem windowSystem_;
  MutterScreenGrabber grabber_;
  MutterPermissions permissions_;
  UnavailableAccessibility accessibility_;
  NoHotkeyService hotkeys_;
};

}  // namespace

std::unique_ptr<Platform> createMutterPlatform(std::unique_ptr<Connection> connection) {
  return std::make_unique<MutterPlatform>(std::move(connection));
}

}  // namespace rollagram::platform::wayland
