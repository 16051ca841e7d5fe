#pragma once

#include <vector>

#include "gif/indexed_frames.h"

namespace rollagram::gif {

// Writes a looping GIF89a (NETSCAPE2.0 loop count 0) to an open file descriptor through giflib.
// Frame i is shown for delaysCentiseconds[i]. Every frame is opaque (no transparent index) and
// stays on the canvas (disposal "do not dispose"), so what shows after frame i is exactly frame i.
// With onlyChangedArea, a frame stores just the rectangle where it differs from the frame before,
// which leaves the shown picture the same and the file much smaller. False on any write error.
bool writeGIF(int fd, const IndexedAnimation& animation, const std::vector<int>& delaysCentiseconds,
              bool onlyChangedArea);

}  // namespace rollagram::gif
