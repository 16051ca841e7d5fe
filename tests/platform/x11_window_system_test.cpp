#include <unistd.h>

#include <algorithm>

#include "platform/x11_fixture.h"

namespace rollagram::platform::x11::testing {
namespace {

class X11WindowSystemTest : public X11PlatformTest {
 protected:
  std::vector<WindowInfo> ours(bool onScreenOnly) {
    std::vector<WindowInfo> all = platform_->windowSystem().windows(onScreenOnly);
    std::erase_if(all, [](const WindowInfo& w) { return !w.identifier.startsWith(QLatin1String("RollTest")); });
    return all;
  }
  static std::vector<WindowId> ids(const std::vector<WindowInfo>& windows) {
    std::vector<WindowId> result;
    for (const WindowInfo& w : windows) result.push_back(w.id);
    return result;
  }
};

TEST_F(X11WindowSystemTest, DisplaysAndScreenComeFromTheServer) {
  WindowSystem& ws = platform_->windowSystem();
  EXPECT_EQ(ws.screenSize(), QSize(1920, 1080));
  EXPECT_EQ(ws.scaleFactor(), 1.0);
  const std::vector<DisplayInfo> displays = ws.displays();
  ASSERT_EQ(displays.size(), 1u);
  EXPECT_EQ(displays[0].frame, QRect(0, 0, 1920, 1080));
  EXPECT_TRUE(displays[0].isPrimary);
}

TEST_F(X11WindowSystemTest, RandrMonitorsAreTheDisplaysPrimaryFirst) {
  // Two monitors side by side, the right one primary, as `xrandr --setmonitor` would define them.
  client_->setMonitor("LEFT", QRect(0, 0, 1000, 1080), false, true);
  client_->setMonitor("RIGHT", QRect(1000, 0, 920, 1080), true, false);
  const std::vector<DisplayInfo> displays = platform_->windowSystem().displays();
  ASSERT_EQ(displays.size(), 2u);
  EXPECT_EQ(displays[0].name, QStringLiteral("RIGHT"));
  EXPECT_EQ(displays[0].frame, QRect(1000, 0, 920, 1080));
  EXPECT_TRUE(displays[0].isPrimary);
  EXPECT_EQ(displays[1].name, QStringLiteral("LEFT"));
  EXPECT_EQ(displays[1].frame, QRect(0, 0, 1000, 1080));
  EXPECT_FALSE(displays[1].isPrimary);
  EXPECT_NE(displays[0].id, displays[1].id);
  EXPECT_EQ(platform_->windowSystem().screenSize(), QSize(1920, 1080));
}

TEST_F(X11WindowSystemTest, WarpedPointerIsWherePointerIsRead) {
  WindowSystem& ws = platform_->windowSystem();
  for (const QPoint p : {QPoint(0, 0), QPoint(1919, 1079), QPoint(640, 333)}) {
    ws.warpPointer(p);
    EXPECT_EQ(ws.pointerLocation(), p);
  }
}

TEST_F(X11WindowSystemTest, WithoutWindowManagerWindowsComeFrontToBackWithTheirProperties) {
  const unsigned long back = client_->createWindow({.bounds = QRect(10, 20, 300, 200),
                                                    .pid = getpid(),
                                                    .instance = "back",
                                                    .className = "RollTestBack",
                                                    .title = "Back window"});
  const unsigned long front = client_->createWindow({.bounds = QRect(100, 120, 400, 250),
                                                     .pid = 4242,
                                                     .instance = "front",
                                                     .className = "RollTestFront",
                                                     .title = "Vorderes Fenster ✓"});
  const unsigned long hidden =
      client_->createWindow({.bounds = QRect(5, 5, 50, 50), .pid = 77, .className = "RollTestHidden", .map = false});

  std::vector<WindowInfo> windows = ours(true);
  ASSERT_EQ(ids(windows), (std::vector<WindowId>{WindowId(front), WindowId(back)}));
  const WindowInfo& f = windows[0];
  EXPECT_EQ(f.bounds, QRect(100, 120, 400, 250));
  EXPECT_EQ(f.pid, 4242);
  EXPECT_EQ(f.identifier, QStringLiteral("RollTestFront"));
  EXPECT_EQ(f.title, QStringLiteral("Vorderes Fenster ✓"));
  EXPECT_EQ(f.layer, 0);
  EXPECT_TRUE(f.isOnScreen);
  EXPECT_EQ(windows[1].pid, getpid());
  EXPECT_FALSE(windows[1].ownerName.isEmpty());

  // Raising changes the order; unmapped windows appear only when asked for.
  client_->raise(back);
  EXPECT_EQ(ids(ours(true)), (std::vector<WindowId>{WindowId(back), WindowId(front)}));
  const std::vector<WindowInfo> all = ours(false);
  ASSERT_EQ(all.size(), 3u);
  const auto h = std::find_if(all.begin(), all.end(), [&](const WindowInfo& w) { return w.id == hidden; });
  ASSERT_NE(h, all.end());
  EXPECT_FALSE(h->isOnScreen);

  WindowSystem& ws = platform_->windowSystem();
  EXPECT_EQ(ws.identifierOfProcess(4242), QStringLiteral("RollTestFront"));
  EXPECT_EQ(ws.identifierOfProcess(getpid()), QStringLiteral("RollTestBack"));
  EXPECT_EQ(ws.identifierOfProcess(0), std::nullopt);
  EXPECT_EQ(ws.identifierOfProcess(0x7ffffff0), std::nullopt);
}

TEST_F(X11WindowSystemTest, ReparentedClientIsListedInsteadOfItsFrameWithRootBounds) {
  const unsigned long plain = client_->createWindow({.bounds = QRect(0, 0, 100, 100), .className = "RollTestPlain"});
  const unsigned long framed = client_->createFramedWindow(
      {.bounds = QRect(600, 500, 320, 240), .pid = 31, .className = "RollTestFramed", .title = "Inside"},
      QPoint(4, 22));
  const std::vector<WindowInfo> windows = ours(true);
  ASSERT_EQ(ids(windows), (std::vector<WindowId>{WindowId(framed), WindowId(plain)}));
  EXPECT_EQ(windows[0].bounds, QRect(604, 522, 320, 240));
  EXPECT_EQ(windows[0].pid, 31);
  EXPECT_EQ(windows[0].title, QStringLiteral("Inside"));
}

TEST_F(X11WindowSystemTest, EwmhStackingListDecidesTheOrderAndTypesGiveLayers) {
  const unsigned long a = client_->createWindow({.bounds = QRect(0, 0, 100, 100), .pid = 11, .className = "RollTestA"});
  const unsigned long b =
      client_->createWindow({.bounds = QRect(50, 50, 100, 100), .pid = 12, .className = "RollTestB"});
  const unsigned long dock = client_->createWindow({.bounds = QRect(0, 1040, 1920, 40),
                                                    .pid = 13,
                                                    .className = "RollTestDock",
                                                    .windowType = "_NET_WM_WINDOW_TYPE_DOCK"});
  const unsigned long desktop = client_->createWindow({.bounds = QRect(0, 0, 1920, 1080),
                                                       .pid = 14,
                                                       .className = "RollTestDesktop",
                                                       .windowType = "_NET_WM_WINDOW_TYPE_DESKTOP"});
  // The server stacks b over a; the manager's list (bottom to top) says a is in front.
  client_->setStackingProperty({desktop, b, a, dock});

  const std::vector<WindowInfo> windows = ours(true);
  EXPECT_EQ(ids(windows), (std::vector<WindowId>{WindowId(dock), WindowId(a), WindowId(b)}));
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_EQ(windows[0].layer, 20);
  EXPECT_EQ(windows[1].layer, 0);
  EXPECT_EQ(windows[1].pid, 11);
}

TEST_F(X11WindowSystemTest, WindowThatVanishedFromTheListIsSkipped) {
  const unsigned long a = client_->createWindow({.bounds = QRect(0, 0, 100, 100), .pid = 11, .className = "RollTestA"});
  client_->setStackingProperty({a, 0x7fffff});  // a stale id, as managers briefly publish
  EXPECT_EQ(ids(ours(false)), (std::vector<WindowId>{WindowId(a)}));
}

// Without a window manager the focus is set directly; an unmapped window cannot take it.
TEST_F(X11WindowSystemTest, ActivatingAWindowGivesItTheKeyboardFocus) {
  WindowSystem& ws = platform_->windowSystem();
  const unsigned long a = client_->createWindow({.bounds = QRect(10, 10, 200, 200)});
  const unsigned long b = client_->createWindow({.bounds = QRect(300, 10, 200, 200)});
  const unsigned long hidden = client_->createWindow({.bounds = QRect(600, 10, 200, 200), .map = false});
  client_->sync();
  for (const unsigned long w : {b, a, b}) {
    EXPECT_TRUE(ws.activateWindow(static_cast<WindowId>(w)));
    EXPECT_EQ(ws.focusedWindow(), std::optional<WindowId>(static_cast<WindowId>(w)));
  }
  EXPECT_FALSE(ws.activateWindow(static_cast<WindowId>(hidden)));
  EXPECT_EQ(ws.focusedWindow(), std::optional<WindowId>(static_cast<WindowId>(b)));
}

}  // namespace
}  // namespace rollagram::platform::x11::testing
