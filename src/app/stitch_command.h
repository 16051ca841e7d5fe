#pragma once

#include <QStringList>
#include <QTextStream>

namespace rollagram::app {

// `rollagram stitch [--positions Y0,Y1,…] [--scale S] [--viewport-height H] -o OUT FRAME…`
//
// Joins image files, in the order given, into one tall image. With --positions (points, one per
// frame) the positions are the frames' scroll positions; without, every neighbouring pair is
// measured and the positions follow from the measured offsets. `args` are the words after
// "stitch". Status 0 on success, 2 on bad arguments or unreadable input (nothing is written),
// 1 when the stitch or writing the output fails; every error is one line on `err`.
// `-o -` writes PNG to the device behind `out` (standard output when it has no device).
int runStitchCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace rollagram::app
