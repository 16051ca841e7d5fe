#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "core/manual_scheduler.h"
#include "platform/platform.h"
#include "platform/test_client.h"
#include "platform/x11/x11_platform.h"
#include "support/xvfb_server.h"

namespace rollagram::platform::x11::testing {

// A private Xvfb with the X11 backend and a test client on it.
class X11PlatformTest : public rollagram::testing::XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    platform_ = createX11Platform(scheduler_, &error);
    ASSERT_NE(platform_, nullptr) << error;
    client_ = std::make_unique<TestClient>();
    ASSERT_TRUE(client_->isOpen());
  }
  void TearDown() override {
    client_.reset();
    platform_.reset();
    XvfbTest::TearDown();
  }

  // Polls `condition` until it holds or `seconds` pass (the X server works asynchronously).
  static bool eventually(const std::function<bool()>& condition, double seconds = 5.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
  }

  core::ManualScheduler scheduler_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<TestClient> client_;
};

}  // namespace rollagram::platform::x11::testing
