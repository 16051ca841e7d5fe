#include "support/xvfb_server.h"

#include <chrono>
#include <cstdlib>
#include <thread>

// Xlib's macros clash with Qt's names: include it last.
#include <X11/Xlib.h>

namespace rollagram::testing {

XvfbServer::~XvfbServer() { stop(); }

bool XvfbServer::start(const Options& options, std::string* error) {
  QString why;
  if (!server_.start(options.width, options.height, &why, options.depth)) {
    *error = why.toStdString();
    return false;
  }
  // Make sure a client really gets through before handing the display to the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Display* probe = XOpenDisplay(display().c_str())) {
      XCloseDisplay(probe);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  *error = "Xvfb on " + display() + " does not accept connections";
  stop();
  return false;
}

void XvfbServer::stop() { server_.stop(); }

void XvfbTest::SetUp() {
  std::string error;
  ASSERT_TRUE(server_.start(serverOptions(), &error)) << error;
  if (const char* display = std::getenv("DISPLAY")) {
    hadDisplay_ = true;
    previousDisplay_ = display;
  }
  setenv("DISPLAY", server_.display().c_str(), 1);
}

void XvfbTest::TearDown() {
  server_.stop();
  if (hadDisplay_) {
    setenv("DISPLAY", previousDisplay_.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

}  // namespace rollagram::testing
