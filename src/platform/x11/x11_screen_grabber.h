#pragma once

#include "platform/screen_grabber.h"
#include "platform/x11/connection.h"

namespace rollagram::platform::x11 {

// Still images: regions straight from the root window; windows from their composite pixmap
// when a compositor keeps one, else from their area on screen.
class X11ScreenGrabber final : public ScreenGrabber {
 public:
  explicit X11ScreenGrabber(Connection& connection) : connection_(connection) {}

  GrabResult grabRegion(QRect region) override;
  GrabResult grabWindow(WindowId window) override;

 private:
  GrabResult grabRootArea(QRect region);  // with the connection held
  Connection& connection_;
};

}  // namespace rollagram::platform::x11
