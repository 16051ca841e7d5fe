#pragma once

#include <sys/types.h>

#include <QString>

namespace rollagram::core {

// A virtual X server of our own (Xvfb) on a display number it picks itself (-displayfd): the demo
// runs on one where there is no desktop, and every X11 test starts its own. Stopped when the
// object goes away, and with the process that started it.
class PrivateDisplay {
 public:
  PrivateDisplay() = default;
  ~PrivateDisplay() { stop(); }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // Starts the server and waits until it accepts connections; false with the reason in *error.
  // The server's output goes to /dev/null unless ROLLAGRAM_XVFB_VERBOSE is set.
  bool start(int width, int height, QString* error, int depth = 24);
  void stop();

  // ":N", for the DISPLAY variable.
  QString name() const { return QStringLiteral(":%1").arg(displayNumber_); }
  int displayNumber() const { return displayNumber_; }
  bool isRunning() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int displayNumber_ = -1;
};

}  // namespace rollagram::core
