#pragma once

#include <QImage>
#include <QRect>
#include <functional>
#include <optional>

#include "platform/types.h"

namespace rollagram::platform::wayland {

class Connection;

// The union of the monitors' rectangles, read under the connection's lock.
QRect layoutBoundsOf(Connection& connection);

// `picture` (the part of `region` that lies on the stage, at `visible`) in a region-sized image,
// black where the region leaves the stage.
QImage placeInRegion(const QImage& picture, QRect region, QRect visible);

// Runs `work` on a thread of its own and waits for it: mutter names a stream's PipeWire node in
// a signal, which is caught by an event loop on the waiting thread, never the caller's (the main
// thread's loop must not run inside a blocking call).
void runOnOwnThread(const std::function<void()>& work);

}  // namespace rollagram::platform::wayland
