#pragma once

#include <QRect>
#include <functional>

#include "platform/screen_grabber.h"

namespace rollagram::platform::wayland {

// One-shot grabs through the desktop portal's Screenshot (org.freedesktop.portal.Screenshot,
// not interactive): the desktop writes a picture of all screens to a file, which is read, cut to
// the region and removed. The desktop may ask the user once. Works wherever a portal backend
// offers screenshots; there is no window list, so window grabs are refused.
class PortalScreenGrabber final : public ScreenGrabber {
 public:
  // `layout` gives the union of the screens in the coordinates regions are given in.
  explicit PortalScreenGrabber(std::function<QRect()> layout);

  GrabResult grabRegion(QRect region) override;
  GrabResult grabWindow(WindowId window) override;

  // All screens, as the portal's picture shows them.
  GrabResult grabScreens();

 private:
  std::function<QRect()> layout_;
};

// Reads a picture the desktop wrote for us: a regular file owned by this user (not followed
// through a link another user placed), no larger than `maxBytes`. Null with the reason otherwise.
QImage readOwnPicture(const QString& path, qint64 maxBytes, QString* error);

}  // namespace rollagram::platform::wayland
