#pragma once

#include <QImage>
#include <vector>

namespace rollagram::bench {

// `count` frames of a 480×270 recording of a desktop application: window chrome, a sidebar list
// whose selection moves, a document of anti-aliased text, headings, links and a code block that
// scrolls in bursts, a progress bar, and a mouse pointer that wanders.
std::vector<QImage> screenRecording(int count, int width = 480, int height = 270);

}  // namespace rollagram::bench
