#pragma once

#include <QStringList>
#include <QTextStream>

namespace rollagram::app {

// `rollagram capture [--region X,Y,W,H | --window ID] [--scrolling [--auto-scroll] [--from-top]
// [--max-seconds S]] [-o FILE]`
//
// A capture without the tray application, for scripts. Without --scrolling one image of the
// region, the window or the whole screen. With --scrolling a scrolling capture of the region (or
// the window's area): manual captures run until --max-seconds has passed or the process gets
// SIGINT/SIGTERM; --auto-scroll scrolls the target itself until the capture ends on its own.
// While it runs a progress line goes to `err`; at the end the output path goes to `out`.
// Status 0 on success, 2 on bad arguments, 1 when the display cannot be reached or the capture
// fails; every error is one line on `err`.
int runCaptureCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace rollagram::app
