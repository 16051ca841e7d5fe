#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/window_system.h"

namespace rollagram::overlays {

// The windows the picker offers, front to back: normal application windows (layer 0) on screen,
// not our own, larger than 50 pixels both ways. A window whose owner is unknown (pid 0, no
// _NET_WM_PID) is still offered: on X11 that is an ordinary foreign window, not one of ours.
std::vector<platform::WindowInfo> pickableWindows(const std::vector<platform::WindowInfo>& windows,
                                                  std::int32_t ownPid);

// The frontmost window whose bounds contain `point` (both in top-left screen pixels).
std::optional<platform::WindowInfo> windowUnder(const std::vector<platform::WindowInfo>& windows, QPoint point);

// "owner — title", or the owner alone when the title is empty.
QString windowLabel(const platform::WindowInfo& window);

}  // namespace rollagram::overlays
