#pragma once

#include <QString>
#include <memory>

#include "platform/accessibility.h"
#include "platform/frame_stream.h"
#include "platform/hotkey_service.h"
#include "platform/input_injector.h"
#include "platform/permissions.h"
#include "platform/screen_grabber.h"
#include "platform/scroll_listener.h"
#include "platform/types.h"
#include "platform/window_system.h"

namespace rollagram::platform {

// One backend's services. The Platform owns the shared services and hands out references
// that live as long as it does; streams and listeners are created per use and owned by the
// caller (each holds its own display connection and thread), and must be destroyed before the
// Platform.
class Platform {
 public:
  virtual ~Platform() = default;

  virtual QString name() const = 0;  // "x11", "fake"

  virtual WindowSystem& windowSystem() = 0;
  virtual ScreenGrabber& screenGrabber() = 0;
  virtual InputInjector& inputInjector() = 0;
  virtual Accessibility& accessibility() = 0;
  virtual Permissions& permissions() = 0;
  // System-wide key combinations; delivers presses through the scheduler the Platform was
  // created with. Use from the main thread.
  virtual HotkeyService& hotkeyService() = 0;

  virtual std::unique_ptr<FrameStream> createFrameStream() = 0;
  // The listener posts its events through the scheduler the Platform was created with.
  virtual std::unique_ptr<ScrollListener> createScrollListener() = 0;

 protected:
  Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
};

}  // namespace rollagram::platform
