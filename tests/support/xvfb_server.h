#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>

#include "core/private_display.h"

namespace rollagram::testing {

// A private X server for one test: Xvfb on a display number it picks itself (-displayfd), so
// tests never collide with each other or with a desktop. Stopped when the object goes away.
class XvfbServer {
 public:
  struct Options {
    int width = 1920;
    int height = 1080;
    int depth = 24;
  };

  XvfbServer() = default;
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Starts the server and waits until it accepts connections. On failure returns false
  // and says why in *error.
  bool start(const Options& options, std::string* error);
  void stop();

  bool isRunning() const { return server_.isRunning(); }
  int displayNumber() const { return server_.displayNumber(); }
  // ":N", for XOpenDisplay and the DISPLAY variable.
  std::string display() const { return ":" + std::to_string(server_.displayNumber()); }
  pid_t pid() const { return server_.pid(); }

 private:
  core::PrivateDisplay server_;
};

// Fixture for tests labelled x11: each test gets its own server, and DISPLAY points at it
// while the test runs. Override serverOptions() for another screen size.
class XvfbTest : public ::testing::Test {
 protected:
  virtual XvfbServer::Options serverOptions() const { return {}; }
  void SetUp() override;
  void TearDown() override;

  XvfbServer server_;
  std::string previousDisplay_;
  bool hadDisplay_ = false;
};

}  // namespace rollagram::testing
