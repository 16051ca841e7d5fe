#pragma once

#include <vector>

#include "gif/indexed_frames.h"

namespace rollagram::gif {

// Writes a looping GIF89a (NETSCAPE2.0 loop count 0) to an open file descriptor through giflib.
// Frame i is shown for delaysCentiseconds[i]. Frames stay on the canvas (disposal "do not
// dispose") and the first is opaque and whole, so what shows after frame i is exactly frame i.
// With onlyChangedArea, a later frame stores just the rectangle where it differs from the frame
// before, with the pixels there that keep their colour transparent; the picture shown is the
// same and the file much smaller. Without it every frame is opaque and whole. False on any write
// error.
bool writeGIF(int fd, const IndexedAnimation& animation, const std::vector<int>& delaysCentiseconds,
              bool onlyChangedArea);

}  // namespace rollagram::gif
