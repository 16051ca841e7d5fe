#include "support/xvfb_server.h"

#include <gtest/gtest.h>
// Xlib's macros (None, Bool, ...) clash with gtest's and Qt's names: include it last.
#include <X11/Xlib.h>

namespace rollagram::testing {
namespace {

class XvfbHarnessTest : public XvfbTest {
 protected:
  XvfbServer::Options serverOptions() const override { return {1280, 720, 24}; }
};

TEST_F(XvfbHarnessTest, ServesAConnectionWithTheRequestedScreen) {
  Display* display = XOpenDisplay(nullptr);  // from DISPLAY, set by the fixture
  ASSERT_NE(display, nullptr);
  const int screen = DefaultScreen(display);
  EXPECT_EQ(DisplayWidth(display, screen), 1280);
  EXPECT_EQ(DisplayHeight(display, screen), 720);
  EXPECT_EQ(DefaultDepth(display, screen), 24);
  XCloseDisplay(display);
}

TEST(XvfbServerTest, TwoServersGetDistinctDisplaysAndStopCleanly) {
  XvfbServer first;
  XvfbServer second;
  std::string error;
  ASSERT_TRUE(first.start({640, 480, 24}, &error)) << error;
  ASSERT_TRUE(second.start({800, 600, 24}, &error)) << error;
  EXPECT_NE(first.displayNumber(), second.displayNumber());

  Display* display = XOpenDisplay(second.display().c_str());
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(DisplayWidth(display, DefaultScreen(display)), 800);
  XCloseDisplay(display);

  const std::string gone = first.display();
  first.stop();
  EXPECT_FALSE(first.isRunning());
  EXPECT_EQ(XOpenDisplay(gone.c_str()), nullptr);
}

}  // namespace
}  // namespace rollagram::testing
