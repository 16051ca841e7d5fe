#pragma once

#include <QStringList>
#include <QTextStream>

namespace rollagram::app {

// `rollagram`, `rollagram FLOW` and `rollagram rollagram://…`: hands the request to the running
// tray application, or starts it (and then runs the request) when none runs.
int runTrayApplication(int argc, char** argv, const QStringList& words, QTextStream& out, QTextStream& err);

}  // namespace rollagram::app
