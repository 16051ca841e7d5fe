#pragma once

#include <QApplication>
#include <functional>
#include <memory>

#include "support/xvfb_server.h"

namespace rollagram::testing {

// An XvfbTest with a QApplication on the xcb platform of that server, for tests of real windows.
// Qt allows one application per process, so each such test must run in its own process (ctest
// runs every test case alone); a second test in the same process is skipped with the reason.
class XvfbQtTest : public XvfbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the event loop until `condition` holds (the server and Qt both answer asynchronously).
  static bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000);

  std::unique_ptr<QApplication> app_;
};

}  // namespace rollagram::testing
