#pragma once

#include <sys/types.h>

#include <QString>

namespace rollagram::app {

// A virtual X server of our own (Xvfb) on a display number it picks itself (-displayfd), for the
// demo on machines without a desktop. Stopped when the object goes away.
class PrivateDisplay {
 public:
  PrivateDisplay() = default;
  ~PrivateDisplay() { stop(); }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // Starts the server and waits until it accepts connections; false with the reason in *error.
  bool start(int width, int height, QString* error);
  void stop();

  // ":N", for the DISPLAY variable.
  QString name() const { return QStringLiteral(":%1").arg(displayNumber_); }

 private:
  pid_t pid_ = -1;
  int displayNumber_ = -1;
};

}  // namespace rollagram::app
