#pragma once

#include <QString>

namespace rollagram::platform {

// What the session allows this program to do. On X11 nothing is granted by the user: the
// answers say whether the display and its extensions offer the facility.
class Permissions {
 public:
  virtual ~Permissions() = default;

  // Screen recording: the screen can be grabbed.
  virtual bool canCaptureScreen() = 0;
  // Accessibility: synthetic input can be posted (XTest on X11).
  virtual bool canInjectInput() = 0;
  // Input monitoring: scroll events of the session can be observed (XInput2 on X11).
  virtual bool canMonitorInput() = 0;
  // One line per missing facility, saying what is missing ("XTest extension missing"); empty when
  // all are there.
  virtual QString missingDescription() = 0;

 protected:
  Permissions() = default;
  Permissions(const Permissions&) = delete;
  Permissions& operator=(const Permissions&) = delete;
};

}  // namespace rollagram::platform
