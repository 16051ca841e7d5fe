#include "support/xvfb_qt_test.h"

#include <QElapsedTimer>
#include <chrono>
#include <thread>

namespace rollagram::testing {

void XvfbQtTest::SetUp() {
  static int testsInThisProcess = 0;
  if (++testsInThisProcess > 1) GTEST_SKIP() << "one test per process: run through ctest or --gtest_filter";
  XvfbTest::SetUp();
  if (HasFatalFailure()) return;
  static int argc = 3;
  static char* argv[] = {const_cast<char*>("test"), const_cast<char*>("-platform"), const_cast<char*>("xcb"), nullptr};
  app_ = std::make_unique<QApplication>(argc, argv);
}

void XvfbQtTest::TearDown() {
  app_.reset();
  XvfbTest::TearDown();
}

bool XvfbQtTest::waitFor(const std::function<bool()>& condition, int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return condition();
}

}  // namespace rollagram::testing
