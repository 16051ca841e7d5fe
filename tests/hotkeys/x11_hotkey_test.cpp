#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/qt_scheduler.h"
#include "hotkeys/global_hotkey_manager.h"
#include "platform/x11/x11_platform.h"
#include "support/xvfb_server.h"

// X11 headers last: their macros clash with Qt and gtest names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace rollagram::hotkeys {
namespace {

using platform::HotkeyService;

// A plain X client standing for the application in front: it has the input focus, notes the
// keys it receives and can grab keys itself. It also types, through XTest.
class FrontClient {
 public:
  FrontClient() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    XSetIOErrorExitHandler(
        display_, [](Display*, void*) {}, nullptr);
    XSetWindowAttributes attributes{};
    attributes.event_mask = KeyPressMask;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), 100, 100, 300, 200, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWEventMask, &attributes);
    XMapWindow(display_, window_);
    XSync(display_, False);
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  ~FrontClient() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  bool isOpen() const { return display_ != nullptr; }
  Display* display() const { return display_; }
  unsigned int keycode(KeySym keysym) const { return XKeysymToKeycode(display_, keysym); }

  // Holds the modifiers, presses and releases the key, lets the modifiers go.
  void type(const std::vector<KeySym>& modifiers, KeySym key) {
    for (KeySym modifier : modifiers) XTestFakeKeyEvent(display_, keycode(modifier), True, CurrentTime);
    XTestFakeKeyEvent(display_, keycode(key), True, CurrentTime);
    XTestFakeKeyEvent(display_, keycode(key), False, CurrentTime);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
      XTestFakeKeyEvent(display_, keycode(*it), False, CurrentTime);
    }
    XSync(display_, False);
  }
  // Presses `keys` in order, holds them for `seconds`, releases them in reverse order.
  void hold(const std::vector<KeySym>& keys, double seconds) {
    for (KeySym key : keys) XTestFakeKeyEvent(display_, keycode(key), True, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
      XTestFakeKeyEvent(display_, keycode(*it), False, CurrentTime);
    XSync(display_, False);
  }
  // Keysyms of the key presses the window received so far.
  std::vector<KeySym> received() {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == KeyPress) received_.push_back(XLookupKeysym(&event.xkey, 0));
    }
    return received_;
  }
  unsigned int lockedModifiers() {
    XkbStateRec state{};
    XkbGetState(display_, XkbUseCoreKbd, &state);
    return state.locked_mods;
  }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
  std::vector<KeySym> received_;
};

class X11HotkeyTest : public rollagram::testing::XvfbTest {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_hotkeys_x11";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);  // lives for the program
  }

  void SetUp() override {
    XvfbTest::SetUp();
    if (HasFatalFailure()) return;
    scheduler_ = std::make_unique<core::QtScheduler>();
    std::string error;
    platform_ = platform::x11::createX11Platform(*scheduler_, &error);
    ASSERT_NE(platform_, nullptr) << error;
    front_ = std::make_unique<FrontClient>();
    ASSERT_TRUE(front_->isOpen());
    service().setCallback([this](std::uint32_t id) {
      ids_.push_back(id);
      onMainThread_ = onMainThread_ && std::this_thread::get_id() == testThread_;
    });
  }
  void TearDown() override {
    front_.reset();
    platform_.reset();
    scheduler_.reset();
    XvfbTest::TearDown();
  }

  HotkeyService& service() { return platform_->hotkeyService(); }

  // Runs the main event loop until `condition` holds or `seconds` pass.
  static bool eventually(const std::function<bool()>& condition, double seconds = 5.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
  }
  // The key went to the application in front, so no grab took it; the loop then runs a little
  // longer so that a wrongly delivered id would show.
  bool frontReceived(KeySym key) {
    const bool received = eventually([&] {
      const auto keys = front_->received();
      return std::find(keys.begin(), keys.end(), key) != keys.end();
    });
    eventually([] { return false; }, 0.1);
    return received;
  }

  std::unique_ptr<core::QtScheduler> scheduler_;
  std::unique_ptr<platform::Platform> platform_;
  std::unique_ptr<FrontClient> front_;
  std::vector<std::uint32_t> ids_;
  const std::thread::id testThread_ = std::this_thread::get_id();
  bool onMainThread_ = true;
};

TEST_F(X11HotkeyTest, PressedCombinationsArriveByIdOnTheMainThreadAndNotInTheFrontApplication) {
  ASSERT_EQ(service().registerHotkey(18, 0x300, 1).status, 0);   // Ctrl+Shift+1
  ASSERT_EQ(service().registerHotkey(13, 0x1800, 6).status, 0);  // Alt+Super+W
  ASSERT_EQ(service().registerHotkey(53, 0, 2).status, 0);       // Escape alone

  front_->type({XK_Control_L, XK_Shift_L}, XK_1);
  front_->type({XK_Alt_L, XK_Super_L}, XK_w);
  front_->type({}, XK_Escape);
  ASSERT_TRUE(eventually([&] { return ids_.size() >= 3; })) << ids_.size();
  EXPECT_EQ(ids_, (std::vector<std::uint32_t>{1, 6, 2}));
  EXPECT_TRUE(onMainThread_);

  // Other modifiers on the same key are not the combination: the application gets them.
  front_->type({XK_Control_L}, XK_1);
  front_->type({XK_Control_L, XK_Shift_L, XK_Alt_L}, XK_1);
  EXPECT_TRUE(frontReceived(XK_1));
  EXPECT_EQ(front_->received(), (std::vector<KeySym>{XK_Control_L, XK_Shift_L, XK_Alt_L, XK_Super_L, XK_Control_L, XK_1,
                                                     XK_Control_L, XK_Shift_L, XK_Alt_L, XK_1}));
  EXPECT_EQ(ids_.size(), 3u);
}

TEST_F(X11HotkeyTest, NumLockAndCapsLockDoNotStopACombination) {
  ASSERT_EQ(service().registerHotkey(19, 0x300, 3).status, 0);
  front_->type({}, XK_Num_Lock);
  ASSERT_NE(front_->lockedModifiers(), 0u);
  front_->type({XK_Control_L, XK_Shift_L}, XK_2);
  ASSERT_TRUE(eventually([&] { return ids_.size() == 1; }));

  front_->type({}, XK_Caps_Lock);
  ASSERT_NE(front_->lockedModifiers() & LockMask, 0u);
  front_->type({XK_Control_L, XK_Shift_L}, XK_2);
  ASSERT_TRUE(eventually([&] { return ids_.size() == 2; }));
  EXPECT_EQ(ids_, (std::vector<std::uint32_t>{3, 3}));
}

TEST_F(X11HotkeyTest, HoldingACombinationIsOnePressHoweverLongTheKeyRepeats) {
  // Repeats after 50 ms, every 20 ms.
  ASSERT_TRUE(XkbSetAutoRepeatRate(front_->display(), XkbUseCoreKbd, 50, 20));
  XAutoRepeatOn(front_->display());
  front_->hold({XK_a}, 0.4);
  ASSERT_TRUE(eventually([&] { return front_->received().size() > 3; })) << "the server does not repeat keys";

  ASSERT_TRUE(service().registerHotkey(18, 0x300, 1).ok());
  front_->hold({XK_Control_L, XK_Shift_L, XK_1}, 0.4);
  ASSERT_TRUE(eventually([&] { return !ids_.empty(); }));
  eventually([] { return false; }, 0.2);
  EXPECT_EQ(ids_.size(), 1u);
  front_->type({XK_Control_L, XK_Shift_L}, XK_1);  // a new press counts again
  ASSERT_TRUE(eventually([&] { return ids_.size() == 2; }));
}

TEST_F(X11HotkeyTest, CombinationGrabbedByAnotherClientIsRefusedWithBadAccess) {
  Display* other = front_->display();
  const unsigned int keycode = front_->keycode(XK_1);
  XGrabKey(other, keycode, ControlMask | ShiftMask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
  XSync(other, False);

  const HotkeyService::Result refused = service().registerHotkey(18, 0x300, 1);
  EXPECT_EQ(refused.status, 10);
  EXPECT_EQ(refused.handle, 0u);
  EXPECT_FALSE(refused.ok());
  // Another combination on the same key is free.
  EXPECT_TRUE(service().registerHotkey(18, 0x900, 1).ok());

  // Nothing of the refused attempt stays behind: once the other client lets go, it registers.
  XUngrabKey(other, keycode, ControlMask | ShiftMask, DefaultRootWindow(other));
  XSync(other, False);
  ASSERT_TRUE(service().registerHotkey(18, 0x300, 1).ok());
  front_->type({XK_Control_L, XK_Shift_L}, XK_1);
  ASSERT_TRUE(eventually([&] { return ids_.size() >= 1; }));

  // Keys this keyboard does not have, and a combination this service already holds.
  EXPECT_EQ(service().registerHotkey(10, 0x300, 1).status, HotkeyService::kNoSuchKey);
  EXPECT_EQ(service().registerHotkey(70000, 0x300, 1).status, HotkeyService::kNoSuchKey);
  EXPECT_EQ(service().registerHotkey(18, 0x300, 4).status, HotkeyService::kAlreadyRegistered);
}

TEST_F(X11HotkeyTest, UnregisteredCombinationGoesToTheFrontApplicationAgain) {
  const HotkeyService::Result first = service().registerHotkey(18, 0x300, 1);
  const HotkeyService::Result second = service().registerHotkey(13, 0x300, 6);
  ASSERT_TRUE(first.ok() && second.ok());
  front_->type({XK_Control_L, XK_Shift_L}, XK_1);
  ASSERT_TRUE(eventually([&] { return ids_.size() == 1; }));

  service().unregisterHotkey(first.handle);
  service().unregisterHotkey(first.handle);  // twice is harmless
  front_->type({XK_Control_L, XK_Shift_L}, XK_1);
  EXPECT_TRUE(frontReceived(XK_1));
  EXPECT_EQ(ids_, std::vector<std::uint32_t>{1});

  // The other registration is untouched, and the freed combination can be taken by others.
  front_->type({XK_Control_L, XK_Shift_L}, XK_w);
  ASSERT_TRUE(eventually([&] { return ids_.size() == 2; }));
  EXPECT_EQ(ids_.back(), 6u);
  Display* other = front_->display();
  XGrabKey(other, front_->keycode(XK_1), ControlMask | ShiftMask, DefaultRootWindow(other), False, GrabModeAsync,
           GrabModeAsync);
  XSync(other, False);
  EXPECT_EQ(service().registerHotkey(18, 0x300, 1).status, 10);
}

TEST_F(X11HotkeyTest, DestroyingTheServiceReleasesItsGrabs) {
  ASSERT_TRUE(service().registerHotkey(18, 0x300, 1).ok());
  platform_.reset();
  front_->type({XK_Control_L, XK_Shift_L}, XK_1);
  EXPECT_TRUE(frontReceived(XK_1));
  EXPECT_TRUE(ids_.empty());
}

TEST_F(X11HotkeyTest, LosingTheServerLeavesTheProcessRunningAndRegistrationsUnavailable) {
  const HotkeyService::Result held = service().registerHotkey(18, 0x300, 1);
  ASSERT_TRUE(held.ok());
  front_.reset();
  server_.stop();
  eventually([] { return false; }, 0.3);  // the service sees the closed socket
  EXPECT_EQ(service().registerHotkey(19, 0x300, 3).status, HotkeyService::kUnavailable);
  service().unregisterHotkey(held.handle);
  platform_.reset();
  EXPECT_TRUE(ids_.empty());
}

TEST_F(X11HotkeyTest, ManagerRunsSlotHandlersAndEscapeFromRealKeys) {
  std::vector<std::string> called;
  GlobalHotkeyManager manager(service());
  manager.registerHotkey(HotkeySlot::scrolling, {18, 0x300}, [&] { called.push_back("scrolling"); });
  manager.registerHotkey(HotkeySlot::windowCapture, {13, 0x300}, [&] { called.push_back("window"); });
  manager.onEscape = [&] { called.push_back("escape"); };

  front_->type({}, XK_Escape);
  EXPECT_TRUE(frontReceived(XK_Escape));  // no capture in progress: the application's key

  ASSERT_TRUE(manager.registerEscapeHotKey());
  front_->type({XK_Control_L, XK_Shift_L}, XK_w);
  front_->type({}, XK_Escape);
  front_->type({XK_Control_L, XK_Shift_L}, XK_1);
  ASSERT_TRUE(eventually([&] { return called.size() == 3; }));
  EXPECT_EQ(called, (std::vector<std::string>{"window", "escape", "scrolling"}));

  manager.releaseEscapeHotKey();
  front_->received();
  front_->type({}, XK_Escape);
  EXPECT_TRUE(frontReceived(XK_Escape));
  EXPECT_EQ(called.size(), 3u);
}

}  // namespace
}  // namespace rollagram::hotkeys
