#include "platform/x11_fixture.h"

// X11 headers last: their macros clash with Qt and gtest names.
#include <X11/keysym.h>

namespace rollagram::platform::x11::testing {
namespace {

class X11InputTest : public X11PlatformTest {
 protected:
  void SetUp() override {
    X11PlatformTest::SetUp();
    if (HasFatalFailure()) return;
    target_ = client_->createWindow({.bounds = bounds_, .className = "RollTestTarget"});
    client_->focus(target_);
  }

  const QRect bounds_{500, 400, 300, 200};
  unsigned long target_ = 0;
};

TEST_F(X11InputTest, WheelStepsReachTheWindowUnderTheLocationAsClicks) {
  InputInjector& injector = platform_->inputInjector();
  ASSERT_TRUE(injector.postWheel(bounds_.center(), -100));  // one step down
  ASSERT_TRUE(injector.postWheel(bounds_.center(), -300));
  ASSERT_TRUE(injector.postWheel(bounds_.center(), 100));  // one step up
  ASSERT_TRUE(injector.postWheel(bounds_.center(), -20));  // smaller than a click: still one
  EXPECT_FALSE(injector.postWheel(bounds_.center(), 0));
  ASSERT_TRUE(eventually([&] {
    const TestClient::Counts c = client_->counts();
    return c.wheelDown == 5 && c.wheelUp == 1;
  })) << client_->counts().wheelDown
      << " down, " << client_->counts().wheelUp << " up";
  EXPECT_EQ(platform_->windowSystem().pointerLocation(), bounds_.center());

  // Elsewhere on the screen the window gets nothing.
  ASSERT_TRUE(injector.postWheel(QPoint(10, 10), -100));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(client_->counts().wheelDown, 5);
}

TEST_F(X11InputTest, KeysByMacCodeReachTheFocusedWindow) {
  struct Case {
    std::uint16_t code;
    unsigned long keysym;
  };
  const Case cases[] = {{keycode::kPageDown, XK_Next},
                        {keycode::kDownArrow, XK_Down},
                        {keycode::kUpArrow, XK_Up},
                        {keycode::kHome, XK_Home},
                        {keycode::kPageUp, XK_Prior},
                        {keycode::kEnd, XK_End},
                        {keycode::kEscape, XK_Escape},
                        {0, XK_a},
                        {18, XK_1},
                        {122, XK_F1}};
  InputInjector& injector = platform_->inputInjector();
  std::vector<unsigned long> expected;
  for (const Case& c : cases) {
    ASSERT_TRUE(injector.postKey(c.code, true)) << c.code;
    ASSERT_TRUE(injector.postKey(c.code, false)) << c.code;
    expected.push_back(c.keysym);
  }
  ASSERT_TRUE(eventually([&] { return client_->counts().keysPressed.size() >= expected.size(); }));
  EXPECT_EQ(client_->counts().keysPressed, expected);

  EXPECT_FALSE(injector.postKey(10, true));   // no key cap of its own
  EXPECT_FALSE(injector.postKey(200, true));  // no such key
}

TEST_F(X11InputTest, ListenerSeesInjectedWheelEventsOnTheMainQueue) {
  std::unique_ptr<ScrollListener> listener = platform_->createScrollListener();
  std::vector<ScrollEvent> events;
  ASSERT_TRUE(listener->start([&](const ScrollEvent& e) { events.push_back(e); }));
  EXPECT_TRUE(listener->isRunning());
  EXPECT_FALSE(listener->start([](const ScrollEvent&) {}));

  InputInjector& injector = platform_->inputInjector();
  ASSERT_TRUE(injector.postWheel(bounds_.center(), -300));
  ASSERT_TRUE(injector.postWheel(bounds_.center(), 100));
  ASSERT_TRUE(eventually([&] { return scheduler_.pendingCount() >= 4; }));
  EXPECT_TRUE(events.empty());  // nothing runs off the main queue
  scheduler_.runPending();

  ASSERT_EQ(events.size(), 4u);
  double pixels = 0;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].pixelDeltaY, -kPixelsPerWheelClick);
    EXPECT_EQ(events[i].lineDeltaY, -1);
  }
  EXPECT_EQ(events[3].pixelDeltaY, kPixelsPerWheelClick);
  for (const ScrollEvent& e : events) pixels += e.pixelDeltaY;
  EXPECT_EQ(pixels, -200);
  // Listening takes nothing away from the window.
  ASSERT_TRUE(eventually([&] { return client_->counts().wheelDown == 3 && client_->counts().wheelUp == 1; }));

  // Deliveries still queued when the listener stops are dropped.
  ASSERT_TRUE(injector.postWheel(bounds_.center(), -100));
  ASSERT_TRUE(eventually([&] { return scheduler_.pendingCount() >= 1; }));
  listener->stop();
  EXPECT_FALSE(listener->isRunning());
  scheduler_.runPending();
  EXPECT_EQ(events.size(), 4u);
}

}  // namespace
}  // namespace rollagram::platform::x11::testing
