// The preferences window on a real X server, recorded through real key and button events
// (XTest); a screenshot of it goes to test-output/hotkeys.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "core/qt_scheduler.h"
#include "core/settings.h"
#include "hotkeys/global_hotkey_manager.h"
#include "hotkeys/hotkey_recorder_view.h"
#include "hotkeys/preferences_window.h"
#include "platform/x11/x11_platform.h"
#include "support/xvfb_qt_test.h"

// X11 headers last: their macros clash with Qt and gtest names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace rollagram::hotkeys {
namespace {

using Report = std::pair<HotkeySlot, HotkeyConfig>;

class PreferencesX11Test : public rollagram::testing::XvfbQtTest {
 protected:
  void SetUp() override {
    XvfbQtTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    core::Settings::setShared(std::make_shared<core::Settings>(folder_.filePath("rollagram.conf")));
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    window_.reset();
    manager_.reset();
    platform_.reset();
    if (display_ != nullptr) XCloseDisplay(display_);
    core::Settings::setShared(nullptr);
    XvfbQtTest::TearDown();
  }

  void openWindow() {
    PreferencesServices services;
    services.launchAtLoginEnabled = [] { return true; };
    services.apiKey.read = [](std::function<void(QString)> done) { done(QStringLiteral("stored-key")); };
    services.apiKey.write = [](const QString&, std::function<void(QString)> done) { done(QString()); };
    window_ = std::make_unique<PreferencesWindow>(services);
    window_->onHotkeyChanged = [this](HotkeySlot slot, const HotkeyConfig& config) {
      reports_.emplace_back(slot, config);
      if (manager_) manager_->reregisterAll();
    };
    window_->move(100, 80);
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(waitFor([&] { return window_->isActiveWindow(); }));
  }

  // The hotkeys of the running program, with a handler for the scrolling slot.
  void registerScrollingHotkey() {
    std::string error;
    platform_ = platform::x11::createX11Platform(scheduler_, &error);
    ASSERT_NE(platform_, nullptr) << error;
    manager_ = std::make_unique<GlobalHotkeyManager>(platform_->hotkeyService());
    manager_->registerHotkey(HotkeySlot::scrolling, GlobalHotkeyManager::config(HotkeySlot::scrolling),
                             [this] { ++scrollingPresses_; });
    ASSERT_TRUE(manager_->isRegistered(HotkeySlot::scrolling));
  }

  void click(QWidget* widget, QPoint at) {
    const QPoint global = widget->mapToGlobal(at);
    XTestFakeMotionEvent(display_, -1, global.x(), global.y(), CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
  }
  void clickCentre(QWidget* widget) { click(widget, widget->rect().center()); }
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
  unsigned int keycode(KeySym keysym) const { return XKeysymToKeycode(display_, keysym); }
  // Lets events that should change nothing arrive, so a wrong change would show.
  static void settle() {
    waitFor([] { return false; }, 300);
  }

  HotkeyRecorderView* startRecording(HotkeySlot slot) {
    HotkeyRecorderView* row = window_->recorder(slot);
    clickCentre(row->recordButton());
    EXPECT_TRUE(waitFor([&] { return row->isRecording() && row->hasFocus(); }));
    return row;
  }

  void screenshot(const QString& name) {
    QApplication::processEvents();
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(window_->frameGeometry());
    QDir().mkpath(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR));
    ASSERT_TRUE(shot.save(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR "/") + name));
  }

  QTemporaryDir folder_;
  Display* display_ = nullptr;
  core::QtScheduler scheduler_;
  std::unique_ptr<platform::Platform> platform_;
  std::unique_ptr<GlobalHotkeyManager> manager_;
  std::unique_ptr<PreferencesWindow> window_;
  std::vector<Report> reports_;
  int scrollingPresses_ = 0;
};

TEST_F(PreferencesX11Test, AltCtrlKIsStoredReportedAndGrabbedInsteadOfTheOldBinding) {
  registerScrollingHotkey();
  openWindow();
  HotkeyRecorderView* row = startRecording(HotkeySlot::scrolling);

  type({XK_Alt_L, XK_Control_L}, XK_k);
  ASSERT_TRUE(waitFor([&] { return !row->isRecording(); }));
  const HotkeyConfig altCtrlK{40, 0x900};
  EXPECT_EQ(row->config(), altCtrlK);
  EXPECT_EQ(row->label()->text(), "Ctrl+Alt+K");
  EXPECT_EQ(reports_, (std::vector<Report>{{HotkeySlot::scrolling, altCtrlK}}));
  EXPECT_EQ(GlobalHotkeyManager::config(HotkeySlot::scrolling), altCtrlK);

  // Registered again from the store: the new combination starts a capture, the old one is free.
  type({XK_Control_L, XK_Shift_L}, XK_1);
  settle();
  EXPECT_EQ(scrollingPresses_, 0);
  type({XK_Control_L, XK_Alt_L}, XK_k);
  EXPECT_TRUE(waitFor([&] { return scrollingPresses_ == 1; }));
}

TEST_F(PreferencesX11Test, ModifiersAloneKeepRecordingUntilAKeyComes) {
  openWindow();
  HotkeyRecorderView* row = startRecording(HotkeySlot::ocr);
  for (KeySym modifier : {XK_Shift_L, XK_Control_L, XK_Alt_L, XK_Super_L, XK_Shift_R}) {
    XTestFakeKeyEvent(display_, keycode(modifier), True, CurrentTime);
    XTestFakeKeyEvent(display_, keycode(modifier), False, CurrentTime);
  }
  XSync(display_, False);
  settle();
  EXPECT_TRUE(row->isRecording());
  EXPECT_EQ(row->label()->text(), QString::fromUtf8("Press keys… (Esc to cancel)"));
  EXPECT_TRUE(reports_.empty());

  type({XK_Super_L, XK_Shift_L}, XK_F5);
  ASSERT_TRUE(waitFor([&] { return !row->isRecording(); }));
  EXPECT_EQ(reports_, (std::vector<Report>{{HotkeySlot::ocr, {96, 0x1200}}}));
  EXPECT_EQ(row->label()->text(), "Shift+Meta+F5");
}

TEST_F(PreferencesX11Test, EscapeKeepsTheOldBinding) {
  GlobalHotkeyManager::saveConfig(HotkeySlot::region, {0, 0x900});
  openWindow();
  HotkeyRecorderView* row = startRecording(HotkeySlot::region);
  type({}, XK_Escape);
  ASSERT_TRUE(waitFor([&] { return !row->isRecording(); }));
  EXPECT_EQ(row->label()->text(), "Ctrl+Alt+A");
  type({XK_Control_L}, XK_k);  // no longer recording
  settle();
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(row->config(), (HotkeyConfig{0, 0x900}));
  EXPECT_EQ(GlobalHotkeyManager::config(HotkeySlot::region), (HotkeyConfig{0, 0x900}));
}

TEST_F(PreferencesX11Test, ClickingElsewhereCancelsRecording) {
  openWindow();
  HotkeyRecorderView* row = startRecording(HotkeySlot::windowCapture);
  // An empty part of the window, right of the general section's header.
  click(window_.get(), QPoint(window_->width() - 30, window_->launchAtLoginBox()->geometry().top() - 20));
  ASSERT_TRUE(waitFor([&] { return !row->isRecording(); }));
  EXPECT_EQ(row->label()->text(), "Ctrl+Shift+W");
  type({XK_Control_L}, XK_k);
  settle();
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(GlobalHotkeyManager::config(HotkeySlot::windowCapture), builtInConfig(HotkeySlot::windowCapture));
}

TEST_F(PreferencesX11Test, AnotherApplicationTakingTheFocusCancelsRecording) {
  openWindow();
  HotkeyRecorderView* row = startRecording(HotkeySlot::repeatCapture);
  const Window other = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 700, 100, 200, 200, 0, 0, 0);
  XMapWindow(display_, other);
  XSync(display_, False);
  XSetInputFocus(display_, other, RevertToParent, CurrentTime);
  XSync(display_, False);
  ASSERT_TRUE(waitFor([&] { return !row->isRecording(); }));
  EXPECT_EQ(row->label()->text(), "Ctrl+Shift+4");
  EXPECT_TRUE(reports_.empty());
}

TEST_F(PreferencesX11Test, Screenshot) {
  GlobalHotkeyManager::saveConfig(HotkeySlot::ocr, {40, 0x900});
  openWindow();
  ASSERT_TRUE(waitFor([&] { return window_->apiKeyRow() != nullptr; }));
  startRecording(HotkeySlot::region);
  waitFor([] { return false; }, 200);
  screenshot(QStringLiteral("preferences.png"));
}

}  // namespace
}  // namespace rollagram::hotkeys
