#include "platform/x11/x11_platform.h"

#include <QStringList>

#include "platform/x11/connection.h"
#include "platform/x11/x11_frame_stream.h"
#include "platform/x11/x11_hotkey_service.h"
#include "platform/x11/x11_input_injector.h"
#include "platform/x11/x11_screen_grabber.h"
#include "platform/x11/x11_scroll_listener.h"
#include "platform/x11/x11_window_system.h"

// X11 headers last: their macros clash with Qt names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace rollagram::platform::x11 {

namespace {

// On X11 nothing is granted by the user: what is missing is an extension of the server.
class X11Permissions final : public Permissions {
 public:
  explicit X11Permissions(Connection& connection) : connection_(connection) {}

  bool canCaptureScreen() override {
    std::lock_guard lock(connection_.mutex());
    if (connection_.isLost()) return false;
    ErrorTrap trap(connection_.display());
    XImage* image = XGetImage(connection_.display(), connection_.root(), 0, 0, 1, 1, AllPlanes, ZPixmap);
    const bool ok = trap.finish() == 0 && image != nullptr;
    if (image != nullptr) XDestroyImage(image);
    return ok;
  }
  bool canInjectInput() override { return connection_.hasXTest() && !connection_.isLost(); }
  bool canMonitorInput() override { return connection_.hasXInput2() && !connection_.isLost(); }
  QString missingDescription() override {
    QStringList missing;
    if (!canCaptureScreen()) missing << QStringLiteral("The X screen cannot be read");
    if (!connection_.hasShm()) missing << QStringLiteral("MIT-SHM extension missing");
    if (!connection_.hasDamage()) missing << QStringLiteral("DAMAGE extension missing");
    if (!connection_.hasXTest()) missing << QStringLiteral("XTest extension missing");
    if (!connection_.hasXInput2()) missing << QStringLiteral("XInput 2 extension missing");
    return missing.join(QLatin1Char('\n'));
  }

 private:
  Connection& connection_;
};

class X11Platform final : public Platform {
 public:
  X11Platform(std::unique_ptr<Connection> connection, std::string displayName, core::Scheduler& scheduler)
      : connection_(std::move(connection)),
        displayName_(std::move(displayName)),
        scheduler_(scheduler),
        windowSystem_(*connection_),
        grabber_(*connection_),
        injector_(*connection_),
        permissions_(*connection_) {}

  QString name() const override { return QStringLiteral("x11"); }
  WindowSystem& windowSystem() override { return windowSystem_; }
  ScreenGrabber& screenGrabber() override { return grabber_; }
  InputInjector& inputInjector() override { return injector_; }
  Accessibility& accessibility() override { return accessibility_; }
  Permissions& permissions() override { return permissions_; }
  HotkeyService& hotkeyService() override {
    // Opened on first use: the grabs need a connection (and a Qt event loop) of their own.
    if (!hotkeys_) hotkeys_ = std::make_unique<X11HotkeyService>(displayName_, scheduler_);
    return *hotkeys_;
  }
  std::unique_ptr<FrameStream> createFrameStream() override { return std::make_unique<X11FrameStream>(displayName_); }
  std::unique_ptr<ScrollListener> createScrollListener() override {
    return std::make_unique<X11ScrollListener>(displayName_, scheduler_);
  }

 private:
  std::unique_ptr<Connection> connection_;
  std::string displayName_;
  core::Scheduler& scheduler_;
  X11WindowSystem windowSystem_;
  X11ScreenGrabber grabber_;
  X11InputInjector injector_;
  X11Permissions permissions_;
  UnavailableAccessibility accessibility_;
  std::unique_ptr<X11HotkeyService> hotkeys_;
};

}  // namespace

std::unique_ptr<Platform> createX11Platform(core::Scheduler& scheduler, std::string* error,
                                            const std::string& displayName) {
  std::string reason;
  auto connection = Connection::open(displayName, &reason);
  if (!connection) {
    if (error) *error = reason;
    return nullptr;
  }
  // Streams and listeners open their own connections to the same display.
  std::string name = displayName;
  if (name.empty()) name = DisplayString(connection->display());
  return std::make_unique<X11Platform>(std::move(connection), std::move(name), scheduler);
}

}  // namespace rollagram::platform::x11
