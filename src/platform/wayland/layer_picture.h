#pragma once

#include <QImage>
#include <QRect>
#include <memory>
#include <string>

#include "platform/window_system.h"

namespace rollagram::platform::wayland {

// `picture` on the compositor's overlay layer (wlr layer shell) at `pixels`, on a connection of
// its own: above every window and panel, with an empty input region and no keyboard
// interactivity, so the pointer and the keys reach what is below as if it were not there.
// Nothing when the compositor has no layer shell, or `pixels` does not lie on one monitor whose
// buffer pixels are its layout pixels (scale 1).
std::unique_ptr<OverlayPicture> showLayerPicture(const std::string& displayName, const QRect& pixels,
                                                 const QImage& picture);

}  // namespace rollagram::platform::wayland
