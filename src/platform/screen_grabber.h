#pragma once

#include <QImage>
#include <QRect>
#include <optional>

#include "platform/types.h"

namespace rollagram::platform {

// An image or the reason there is none.
struct GrabResult {
  QImage image;  // Format_ARGB32_Premultiplied, opaque; null on error
  std::optional<PlatformError> error;

  bool ok() const { return !error && !image.isNull(); }
};

// Single still images of the screen. Blocking and thread-safe.
class ScreenGrabber {
 public:
  virtual ~ScreenGrabber() = default;

  // `region` in top-left screen pixels; the part outside the screen is black.
  virtual GrabResult grabRegion(QRect region) = 0;
  // The whole window (its own contents even when covered, where the window system keeps them;
  // otherwise what is on screen in its bounds). Fails with Kind::noWindow when `window` is not an
  // on-screen top-level window.
  virtual GrabResult grabWindow(WindowId window) = 0;

 protected:
  ScreenGrabber() = default;
  ScreenGrabber(const ScreenGrabber&) = delete;
  ScreenGrabber& operator=(const ScreenGrabber&) = delete;
};

}  // namespace rollagram::platform
