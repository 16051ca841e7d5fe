#pragma once

#include <QImage>
#include <cstdint>

namespace rollagram::core {

// Bytes of memory the system could give this process now without swapping (MemAvailable), or 0
// when that cannot be read.
std::int64_t availableMemoryBytes();

// Lets QImageReader decode images as large as memory allows: Qt refuses more than 256 MB of
// pixels by default, less than one of our own tall results (1280 × 60 000 is 300 MB). The limit
// becomes half of the memory available now, never less than Qt's own. Process-wide.
void allowLargeImageReads();

// An image of `width` × `height` in `format` whose pixels are mapped straight from the system,
// asking for large pages: a canvas of a gigabyte is faulted in in 2 MB steps rather than 4 KB
// ones (over a second less on a virtual machine). Null when the memory cannot be had.
QImage largeImage(int width, int height, QImage::Format format);

}  // namespace rollagram::core
