#pragma once

#include <QRect>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/screen_grabber.h"

namespace rollagram::platform::wayland {

class Connection;
class Screencopy;

// Still images through wlr-screencopy on a connection of its own. A window is grabbed as the part
// of the screen it covers: wlroots offers no copy of one window's own buffer.
class WlrScreenGrabber final : public ScreenGrabber {
 public:
  using WindowBounds = std::function<std::optional<QRect>(WindowId)>;

  WlrScreenGrabber(std::string displayName, WindowBounds windowBounds);
  ~WlrScreenGrabber() override;

  GrabResult grabRegion(QRect region) override;
  GrabResult grabWindow(WindowId window) override;

 private:
  std::string displayName_;
  WindowBounds windowBounds_;
  std::mutex mutex_;
  std::unique_ptr<Connection> connection_;  // opened on first use, again after it broke
  std::unique_ptr<Screencopy> screencopy_;
};

}  // namespace rollagram::platform::wayland
