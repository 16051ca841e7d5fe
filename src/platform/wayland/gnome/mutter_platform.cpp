#include "platform/wayland/gnome/mutter_platform.h"

#include <QStringList>
#include <algorithm>
#include <mutex>

#include "platform/wayland/connection.h"
#include "platform/wayland/gnome/mutter_frame_stream.h"
#include "platform/wayland/gnome/mutter_input_injector.h"
#include "platform/wayland/gnome/mutter_screen_grabber.h"

namespace rollagram::platform::wayland {

namespace {

// A Wayland client sees no other application's input: there is nothing to listen to.
class NoScrollListener final : public ScrollListener {
 public:
  bool start(Callback) override { return false; }
  void stop() override {}
  bool isRunning() const override { return false; }
};

// mutter offers no global key bindings to other programs (gnome-shell's are its own): every
// registration fails, and the menu and `rollagram FLOW` remain.
class NoHotkeyService final : public HotkeyService {
 public:
  Result registerHotkey(std::uint32_t, std::uint32_t, std::uint32_t) override { return {kUnavailable, 0}; }
  void unregisterHotkey(Handle) override {}
  void setCallback(Callback) override {}
};

// Monitors from the Wayland outputs; no windows, since mutter lists them only to gnome-shell.
// The pointer cannot be read: pointerLocation() is the last place we moved it to.
class MutterWindowSystem final : public WindowSystem {
 public:
  MutterWindowSystem(Connection& connection, MutterInputInjector& injector)
      : connection_(connection), injector_(injector) {}

  std::vector<DisplayInfo> displays() override {
    std::lock_guard lock(connection_.mutex());
    connection_.roundtrip();  // picks up monitors added or moved since the last look
    std::vector<DisplayInfo> displays;
    for (const auto& output : connection_.outputs()) {
      DisplayInfo display;
      display.id = output->globalName;
      display.name = output->name;
      display.frame = output->logical;
      displays.push_back(display);
    }
    // The monitor at the layout's origin counts as the primary one, first as on X11.
    std::stable_sort(displays.begin(), displays.end(), [](const DisplayInfo& a, const DisplayInfo& b) {
      return a.frame.topLeft() == QPoint(0, 0) && b.frame.topLeft() != QPoint(0, 0);
    });
    if (!displays.empty()) displays.front().isPrimary = true;
    return displays;
  }
  QSize screenSize() override {
    std::lock_guard lock(connection_.mutex());
    const QRect bounds = connection_.layoutBounds();
    return QSize(bounds.right() + 1, bounds.bottom() + 1);
  }
  double scaleFactor() override {
    std::lock_guard lock(connection_.mutex());
    int scale = 1;
    for (const auto& output : connection_.outputs()) scale = std::max(scale, output->scale);
    return scale;
  }
  QPoint pointerLocation() override { return injector_.lastPointerLocation().value_or(QPoint(0, 0)); }
  void warpPointer(QPoint location) override { injector_.movePointer(location); }
  std::vector<WindowInfo> windows(bool) override { return {}; }
  std::optional<QString> identifierOfProcess(std::int32_t) override { return std::nullopt; }
  std::optional<WindowId> focusedWindow() override { return std::nullopt; }
  bool activateWindow(WindowId) override { return false; }
  bool hasCompositingManager() override { return true; }

 private:
  Connection& connection_;
  MutterInputInjector& injector_;
};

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
        windowSystem_(*connection_, injector_),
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
  MutterWindowSystem windowSystem_;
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
