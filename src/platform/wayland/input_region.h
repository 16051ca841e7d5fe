#pragma once

class QWindow;

namespace rollagram::platform::wayland {

// Gives a shown window of ours an empty input region, so every pointer event goes to what is
// below it (or the whole surface again). Qt on Wayland keeps the input region whole whatever the
// window's flags say. False when the window has no Wayland surface.
bool setInputTransparent(QWindow* window, bool transparent);

}  // namespace rollagram::platform::wayland
