#include "platform/wayland/portal/portal_platform.h"

#include <QStringList>
#include <algorithm>
#include <mutex>

#include "platform/wayland/connection.h"
#include "platform/wayland/portal/portal_screen_grabber.h"

namespace rollagram::platform::wayland {

namespace {

// Monitors from the Wayland outputs. A portal client sees no other window and cannot read or move
// the pointer.
class OutputWindowSystem final : public WindowSystem {
 public:
  explicit OutputWindowSystem(Connection& connection) : connection_(connection) {}

  std::vector<DisplayInfo> displays() override {
    std::lock_guard lock(connection_.mutex());
    connection_.roundtrip();
    std::vector<DisplayInfo> displays;
    for (const auto& output : connection_.outputs()) {
      displays.push_back(DisplayInfo{output->globalName, output->name, output->logical, false});
    }
    std::stable_sort(displays.begin(), displays.end(), [](const DisplayInfo& a, const DisplayInfo& b) {
      return a.frame.topLeft() == QPoint(0, 0) && b.frame.topLeft() != QPoint(0, 0);
    });
    if (!displays.empty()) displays.front().isPrimary = true;
    return displays;
  }
  QSize screenSize() override {
    const QRect bounds = layout();
    return QSize(bounds.right() + 1, bounds.bottom() + 1);
  }
  double scaleFactor() override {
    std::lock_guard lock(connection_.mutex());
    int scale = 1;
    for (const auto& output : connection_.outputs()) scale = std::max(scale, output->scale);
    return scale;
  }
  QPoint pointerLocation() override { return {}; }
  void warpPointer(QPoint) override {}
  std::vector<WindowInfo> windows(bool) override { return {}; }
  std::optional<QString> identifierOfProcess(std::int32_t) override { return std::nullopt; }
  std::optional<WindowId> focusedWindow() override { return std::nullopt; }
  bool activateWindow(WindowId) override { return false; }
  bool hasCompositingManager() override { return true; }

  QRect layout() {
    std::lock_guard lock(connection_.mutex());
    connection_.roundtrip();
    return connection_.layoutBounds();
  }

 private:
  Connection& connection_;
};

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

class NoScrollListener final : public ScrollListener {
 public:
  bool start(Callback) override { return false; }
  void stop() override {}
  bool isRunning() const override { return false; }
};

class NoHotkeyService final : public HotkeyService {
 public:
  Result registerHotkey(std::uint32_t, std::uint32_t, std::uint32_t) override { return {kUnavailable, 0}; }
  void unregisterHotkey(Handle) override {}
  void setCallback(Callback) override {}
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
        grabber_([this] { return windowSystem_.layout(); }) {}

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
