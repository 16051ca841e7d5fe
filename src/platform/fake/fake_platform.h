#pragma once

#include <memory>

#include "core/scheduler.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_hotkey_service.h"
#include "platform/platform.h"

namespace rollagram::platform::fake {

// The fake backend: every service reads and changes one FakeDesktop. Tests build the desktop
// through desktop() and accessibility(); the logic sees only the Platform interfaces.
class FakePlatform final : public Platform {
 public:
  explicit FakePlatform(core::Scheduler& scheduler);
  ~FakePlatform() override;

  FakeDesktop& desktop() { return *desktop_; }
  FakeAccessibility& fakeAccessibility() { return *accessibility_; }
  FakeHotkeyService& fakeHotkeys() { return *hotkeys_; }

  // Publishes a scrollable window's accessibility tree under its pid, as an application with
  // accessibility support would: window → scroll area (the viewport below the header) with a
  // vertical scroll bar whose value is offset ÷ bottom, and a content element as tall as the
  // document that moves up as the window scrolls. Returns the scroll area (tests may focus it).
  std::shared_ptr<FakeAccessibleElement> publishAccessibility(WindowId id);

  QString name() const override { return QStringLiteral("fake"); }
  WindowSystem& windowSystem() override;
  ScreenGrabber& screenGrabber() override;
  InputInjector& inputInjector() override;
  Accessibility& accessibility() override;
  Permissions& permissions() override;
  HotkeyService& hotkeyService() override;
  std::unique_ptr<FrameStream> createFrameStream() override;
  std::unique_ptr<ScrollListener> createScrollListener() override;

 private:
  std::unique_ptr<FakeDesktop> desktop_;
  std::unique_ptr<FakeAccessibility> accessibility_;
  std::unique_ptr<WindowSystem> windowSystem_;
  std::unique_ptr<ScreenGrabber> screenGrabber_;
  std::unique_ptr<InputInjector> inputInjector_;
  std::unique_ptr<Permissions> permissions_;
  std::unique_ptr<FakeHotkeyService> hotkeys_;
  std::vector<std::shared_ptr<FakeAccessibleElement>> published_;
};

// The backend factory's entry point.
std::unique_ptr<Platform> createFakePlatform(core::Scheduler& scheduler);

}  // namespace rollagram::platform::fake
