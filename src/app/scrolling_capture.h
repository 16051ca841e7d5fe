#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <csignal>

#include "capture/coordinates.h"
#include "core/scheduler.h"
#include "platform/platform.h"

namespace rollagram::app {

// What a command-line capture produced: an image, or why there is none.
struct RunOutcome {
  QImage image;          // also set when a capture that failed midway kept frames
  QString failure;       // empty on success
  QStringList warnings;  // what the user must know about the image (unproven joins, rows left out)
};

struct ScrollingCaptureOptions {
  bool autoScroll = false;
  bool fromTop = false;   // scroll the target to its top before capturing
  double maxSeconds = 0;  // 0 = no limit
  QString progressPrefix = QStringLiteral("rollagram capture");
};

// A scrolling capture of `pixels` (top-left screen pixels) from start to stitched image, with a
// progress line on `err`; runs the Qt event loop until the session has its result. SIGINT and
// SIGTERM (with a StopSignals alive) and --max-seconds stop it the way a user would.
RunOutcome runScrollingCapture(platform::Platform& platform, core::Scheduler& scheduler, const QRect& pixels,
                               const ScrollingCaptureOptions& options, QTextStream& err);

// A region in top-left screen pixels → the capture logic's points with the origin at the bottom-left.
QRectF toBottomLeftPoints(const capture::ScreenGeometry& geometry, const QRect& pixels);

// Errors are one line: Qt's own chatter (runtime directory, font warnings) stays off standard
// error unless diagnostics were asked for (ROLLAGRAM_LOG=stderr). Critical messages still show.
void quietQtMessages();

// While alive, SIGINT and SIGTERM ask a running capture to stop (what was captured is kept).
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  static bool requested();

 private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
};

// Standard output carries only a command's result (a path, or the PNG itself with -o -): while
// alive, the services' status lines for standard output go to standard error instead.
class StandardOutputToError {
 public:
  StandardOutputToError();
  ~StandardOutputToError() { restore(); }
  StandardOutputToError(const StandardOutputToError&) = delete;
  StandardOutputToError& operator=(const StandardOutputToError&) = delete;
  void restore();

 private:
  int saved_ = -1;
};

}  // namespace rollagram::app
