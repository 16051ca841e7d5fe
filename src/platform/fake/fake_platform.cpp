#include "platform/fake/fake_platform.h"

#include <QStringList>

#include "platform/fake/fake_frame_stream.h"
#include "platform/fake/fake_scroll_listener.h"

namespace rollagram::platform::fake {

namespace {

class FakeWindowSystem final : public WindowSystem {
 public:
  explicit FakeWindowSystem(FakeDesktop& desktop) : desktop_(desktop) {}
  std::vector<DisplayInfo> displays() override { return desktop_.displays(); }
  QSize screenSize() override { return desktop_.screenSize(); }
  double scaleFactor() override { return desktop_.scaleFactor(); }
  QPoint pointerLocation() override { return desktop_.pointer(); }
  void warpPointer(QPoint location) override { desktop_.warpPointer(location); }
  std::vector<WindowInfo> windows(bool onScreenOnly) override { return desktop_.windows(onScreenOnly); }
  std::optional<QString> identifierOfProcess(std::int32_t pid) override { return desktop_.identifierOfProcess(pid); }
  std::optional<WindowId> focusedWindow() override { return desktop_.focusedWindow(); }
  bool activateWindow(WindowId id) override {
    for (const WindowInfo& window : desktop_.windows(true)) {
      if (window.id != id) continue;
      desktop_.setFocusedWindow(id);
      return true;
    }
    return false;
  }

 private:
  FakeDesktop& desktop_;
};

class FakeScreenGrabber final : public ScreenGrabber {
 public:
  explicit FakeScreenGrabber(FakeDesktop& desktop) : desktop_(desktop) {}

  GrabResult grabRegion(QRect region) override {
    desktop_.countGrab();
    if (auto error = refusal()) return GrabResult{{}, error};
    if (desktop_.displays().empty()) {
      return GrabResult{{}, PlatformError{PlatformError::Kind::noDisplay, domain(), 4, QStringLiteral("no display")}};
    }
    return GrabResult{desktop_.renderRegion(region), std::nullopt};
  }

  GrabResult grabWindow(WindowId window) override {
    desktop_.countGrab();
    if (auto error = refusal()) return GrabResult{{}, error};
    for (const auto& info : desktop_.windows(true)) {
      if (info.id == window) return GrabResult{desktop_.renderWindow(window), std::nullopt};
    }
    return GrabResult{{}, PlatformError{PlatformError::Kind::noWindow, domain(), 5, QStringLiteral("no such window")}};
  }

 private:
  static QString domain() { return QStringLiteral("FakeScreenGrabber"); }

  std::optional<PlatformError> refusal() {
    if (!desktop_.screenCapturePermitted()) {
      return PlatformError{PlatformError::Kind::unavailable, domain(), 2,
                           QStringLiteral("the screen cannot be captured")};
    }
    if (!desktop_.grabberAvailable()) {
      return PlatformError{PlatformError::Kind::unavailable, domain(), 6,
                           QStringLiteral("direct grabs are unavailable")};
    }
    return std::nullopt;
  }

  FakeDesktop& desktop_;
};

class FakeInputInjector final : public InputInjector {
 public:
  explicit FakeInputInjector(FakeDesktop& desktop) : desktop_(desktop) {}
  bool postWheel(QPoint location, double deltaYPixels) override { return desktop_.postWheel(location, deltaYPixels); }
  bool postKey(std::uint16_t macKeyCode, bool isDown) override { return desktop_.postKey(macKeyCode, isDown); }
  bool modifiersHeld() override { return desktop_.modifiersHeld(); }
  void releaseModifiers() override { desktop_.releaseModifiers(); }

 private:
  FakeDesktop& desktop_;
};

class FakePermissions final : public Permissions {
 public:
  explicit FakePermissions(FakeDesktop& desktop) : desktop_(desktop) {}
  bool canCaptureScreen() override { return desktop_.screenCapturePermitted(); }
  bool canInjectInput() override { return desktop_.injectionAvailable(); }
  bool canMonitorInput() override { return desktop_.inputMonitoringAvailable(); }
  QString missingDescription() override {
    QStringList missing;
    if (!canCaptureScreen()) missing << QStringLiteral("screen capture unavailable");
    if (!canInjectInput()) missing << QStringLiteral("input injection unavailable");
    if (!canMonitorInput()) missing << QStringLiteral("input monitoring unavailable");
    return missing.join('\n');
  }

 private:
  FakeDesktop& desktop_;
};

}  // namespace

FakePlatform::FakePlatform(core::Scheduler& scheduler)
    : desktop_(std::make_unique<FakeDesktop>(scheduler)),
      accessibility_(std::make_unique<FakeAccessibility>()),
      windowSystem_(std::make_unique<FakeWindowSystem>(*desktop_)),
      screenGrabber_(std::make_unique<FakeScreenGrabber>(*desktop_)),
      inputInjector_(std::make_unique<FakeInputInjector>(*desktop_)),
      permissions_(std::make_unique<FakePermissions>(*desktop_)),
      hotkeys_(std::make_unique<FakeHotkeyService>(scheduler)) {}

FakePlatform::~FakePlatform() = default;

WindowSystem& FakePlatform::windowSystem() { return *windowSystem_; }
ScreenGrabber& FakePlatform::screenGrabber() { return *screenGrabber_; }
InputInjector& FakePlatform::inputInjector() { return *inputInjector_; }
Accessibility& FakePlatform::accessibility() { return *accessibility_; }
Permissions& FakePlatform::permissions() { return *permissions_; }
HotkeyService& FakePlatform::hotkeyService() { return *hotkeys_; }

std::unique_ptr<FrameStream> FakePlatform::createFrameStream() { return std::make_unique<FakeFrameStream>(*desktop_); }

std::unique_ptr<ScrollListener> FakePlatform::createScrollListener() {
  return std::make_unique<FakeScrollListener>(*desktop_);
}

std::shared_ptr<FakeAccessibleElement> FakePlatform::publishAccessibility(WindowId id) {
  FakeDesktop& desktop = *desktop_;
  std::optional<WindowInfo> info;
  for (const auto& window : desktop.windows(false)) {
    if (window.id == id) info = window;
  }
  if (!info) return nullptr;
  const int viewport = desktop.viewportHeight(id);
  const int header = info->bounds.height() - viewport;
  const QRect area(info->bounds.x(), info->bounds.y() + header, info->bounds.width(), viewport);

  auto window = FakeAccessibleElement::make(QStringLiteral("AXWindow"));
  window->positionValue = QPointF(info->bounds.topLeft());
  window->sizeValue = QSizeF(info->bounds.size());
  auto scrollArea = window->add(FakeAccessibleElement::make(QStringLiteral("AXScrollArea")));
  scrollArea->positionValue = QPointF(area.topLeft());
  scrollArea->sizeValue = QSizeF(area.size());
  auto bar = FakeAccessibleElement::make(QStringLiteral("AXScrollBar"));
  bar->liveValue = [&desktop, id]() -> std::optional<double> {
    const int bottom = desktop.bottomOffset(id);
    return bottom > 0 ? static_cast<double>(desktop.scrollOffset(id)) / bottom : 0.0;
  };
  scrollArea->scrollBarValue = bar;
  auto contents = FakeAccessibleElement::make(QStringLiteral("AXGroup"));
  contents->sizeValue = QSizeF(area.width(), viewport + desktop.bottomOffset(id));
  contents->livePosition = [&desktop, id, area]() -> std::optional<QPointF> {
    return QPointF(area.x(), area.y() - desktop.scrollOffset(id));
  };
  scrollArea->contentsValue = contents;

  published_.push_back(window);  // children hold their parents weakly
  accessibility_->addApplicationWindow(info->pid, window);
  return scrollArea;
}

std::unique_ptr<Platform> createFakePlatform(core::Scheduler& scheduler) {
  return std::make_unique<FakePlatform>(scheduler);
}

}  // namespace rollagram::platform::fake
