#pragma once

#include <QStringList>
#include <QTextStream>

namespace rollagram::app {

// `rollagram stitch [--positions Y0,Y1,…] [--scale S] -o OUT FRAME…`
//
// Joins image files, in the order given, into one tall image. With --positions (points, one per
// frame) the positions tell the measurement where to look first; every join is still proven from
// the pixels. A join they cannot prove is shown with a striped band and reported on `err` as one
// "warning:" line (status stays 0). `args` are the words after "stitch". Status 0 on success, 2 on
// bad arguments or unreadable input (nothing is written), 1 when the stitch or writing the output
// fails; every error is one line on `err`.
// `-o -` writes PNG to the device behind `out` (standard output when it has no device).
int runStitchCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace rollagram::app
