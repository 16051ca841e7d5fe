#pragma once

#include <QStringList>
#include <QTextStream>

namespace rollagram::app {

// `rollagram demo [-o FILE]`
//
// The scrolling capture end to end without a desktop: starts a private virtual X display, opens a
// window with a long built-in page, captures its visible area with automatic scrolling, writes
// the stitched image (default /tmp/rollagram-demo.png) and compares it with the page rendered
// whole. Prints the output path and whether every row matches. Status 0 when the result is
// exact, 1 when the display or the capture fails or the result differs, 2 on bad arguments.
int runDemoCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace rollagram::app
