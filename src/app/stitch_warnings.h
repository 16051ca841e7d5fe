#pragma once

#include <QStringList>

#include "stitch/records.h"

namespace rollagram::app {

// One line per thing the user must know about a stitched result: each join the pixels could not
// prove (marked in the image by a striped band) and rows left out for want of memory.
QStringList stitchWarnings(const stitch::StitchResult& result);

}  // namespace rollagram::app
