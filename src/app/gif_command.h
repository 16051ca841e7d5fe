#pragma once

#include <QStringList>
#include <QTextStream>

namespace rollagram::app {

// `rollagram gif [--fps N] -o OUT.gif FRAME…`
//
// Encodes image files, in the order given, into a looping GIF the way a recording is encoded:
// frames scaled to at most 480 pixels on the longest side, each shown for 1/N s (default 15, at
// most 50), a frame equal to the one before shown on instead of stored again. `args` are the
// words after "gif". Status 0 on success, 2 on bad arguments or unreadable frames (nothing is
// written), 1 when encoding or writing fails; every error is one line on `err`.
int runGifCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace rollagram::app
