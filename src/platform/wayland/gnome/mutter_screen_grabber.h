#pragma once

#include <mutex>

#include "platform/screen_grabber.h"

namespace rollagram::platform::wayland {

class Connection;

// Still images through mutter: a short screen-cast recording of the region, whose first picture
// is the grab. Regions may span monitors (mutter records any area of its stage); what lies off
// the stage is black. Without a window list there are no window grabs.
class MutterScreenGrabber final : public ScreenGrabber {
 public:
  explicit MutterScreenGrabber(Connection& connection) : connection_(connection) {}

  GrabResult grabRegion(QRect region) override;
  GrabResult grabWindow(WindowId window) override;

 private:
  Connection& connection_;
  std::mutex mutex_;
};

}  // namespace rollagram::platform::wayland
