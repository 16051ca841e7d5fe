#include "hotkeys/hotkey_recorder_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "hotkeys/global_hotkey_manager.h"
#include "settings_fixture.h"

namespace rollagram::hotkeys {
namespace {

class HotkeyRecorderViewTest : public SettingsFixture {
 protected:
  // A recorder of `slot` that notes every reported binding.
  std::unique_ptr<HotkeyRecorderView> recorder(HotkeySlot slot = HotkeySlot::scrolling) {
    auto view = std::make_unique<HotkeyRecorderView>(slot);
    view->onChange = [this](const HotkeyConfig& config) { reported_.push_back(config); };
    return view;
  }
  static QColor labelColor(const HotkeyRecorderView& view) {
    return view.label()->palette().color(QPalette::WindowText);
  }

  std::vector<HotkeyConfig> reported_;
};

TEST_F(HotkeyRecorderViewTest, ShowsTheSlotsTitleAndStoredBindingInARowOfFixedSize) {
  GlobalHotkeyManager::saveConfig(HotkeySlot::ocr, {40, 0x900});
  auto ocr = recorder(HotkeySlot::ocr);
  EXPECT_EQ(ocr->titleLabel()->text(), "OCR Text Capture");
  EXPECT_EQ(ocr->label()->text(), "Ctrl+Alt+K");
  EXPECT_EQ(ocr->config(), (HotkeyConfig{40, 0x900}));
  EXPECT_EQ(ocr->recordButton()->text(), "Record");
  EXPECT_EQ(ocr->size(), QSize(380, 36));
  EXPECT_FALSE(ocr->isRecording());

  auto window = recorder(HotkeySlot::windowCapture);
  EXPECT_EQ(window->titleLabel()->text(), "Window Capture");
  EXPECT_EQ(window->label()->text(), "Ctrl+Shift+W");
  EXPECT_EQ(recorder(HotkeySlot::repeatCapture)->titleLabel()->text(), "Repeat Last Capture");
}

TEST_F(HotkeyRecorderViewTest, RecordButtonShowsTheHintInBlue) {
  auto view = recorder();
  const QColor normal = labelColor(*view);
  QTest::mouseClick(view->recordButton(), Qt::LeftButton);
  EXPECT_TRUE(view->isRecording());
  EXPECT_EQ(view->label()->text(), QString::fromUtf8("Press keys… (Esc to cancel)"));
  EXPECT_EQ(labelColor(*view), HotkeyRecorderView::recordingColor());

  QTest::keyClick(view.get(), Qt::Key_Escape);
  EXPECT_FALSE(view->isRecording());
  EXPECT_EQ(view->label()->text(), "Ctrl+Shift+1");
  EXPECT_EQ(labelColor(*view), normal);
}

TEST_F(HotkeyRecorderViewTest, KeyWithHeldModifiersBecomesTheBinding) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    HotkeyConfig stored;
    const char* shown;
  };
  const Case cases[] = {
      {Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, {40, 0x900}, "Ctrl+Alt+K"},
      // Qt reports the shifted symbol; the binding is the key under it.
      {Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, {18, 0x300}, "Ctrl+Shift+1"},
      {Qt::Key_A, Qt::MetaModifier, {0, 0x1000}, "Meta+A"},
      {Qt::Key_F5, Qt::AltModifier, {96, 0x800}, "Alt+F5"},
      // Keys the window would otherwise use to move the focus.
      {Qt::Key_Tab, Qt::ControlModifier, {48, 0x100}, "Ctrl+Tab"},
      {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, {48, 0x300}, "Ctrl+Shift+Tab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    reported_.clear();
    auto view = recorder();
    view->beginRecording();
    QTest::keyClick(view.get(), c.key, c.modifiers);
    EXPECT_FALSE(view->isRecording());
    EXPECT_EQ(view->config(), c.stored);
    EXPECT_EQ(view->label()->text(), c.shown);
    EXPECT_EQ(reported_, std::vector<HotkeyConfig>{c.stored});
  }
}

TEST_F(HotkeyRecorderViewTest, ModifiersAloneAndUnbindableKeysKeepRecordingAndEscapeKeepsTheOldBinding) {
  auto view = recorder();
  view->beginRecording();
  for (Qt::Key key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta, Qt::Key_AltGr, Qt::Key_Super_L,
                      Qt::Key_CapsLock, Qt::Key_Print, Qt::Key_VolumeUp}) {
    // QTest cannot type every one of these keys; the event is what Qt delivers for them.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &press);
    EXPECT_TRUE(view->isRecording()) << key;
  }
  // A key without Ctrl, Alt or Meta would be taken from typing in every application.
  for (const auto& [key, modifiers] : {std::pair{Qt::Key_A, Qt::KeyboardModifiers(Qt::NoModifier)},
                                       std::pair{Qt::Key_F5, Qt::KeyboardModifiers(Qt::NoModifier)},
                                       std::pair{Qt::Key_Tab, Qt::KeyboardModifiers(Qt::NoModifier)},
                                       std::pair{Qt::Key_Backtab, Qt::KeyboardModifiers(Qt::ShiftModifier)},
                                       std::pair{Qt::Key_Exclam, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(view.get(), &press);
    EXPECT_TRUE(view->isRecording()) << key;
  }
  // Sent as Qt delivers it: QTest's typing of a modifier key asserts in Qt's own code.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::ShiftModifier);
  QApplication::sendEvent(view.get(), &escape);
  EXPECT_FALSE(view->isRecording());
  EXPECT_EQ(view->config(), builtInConfig(HotkeySlot::scrolling));
  EXPECT_EQ(view->label()->text(), "Ctrl+Shift+1");
  EXPECT_TRUE(reported_.empty());
}

TEST_F(HotkeyRecorderViewTest, KeysWhileNotRecordingChangeNothing) {
  auto view = recorder();
  QTest::keyClick(view.get(), Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(view->config(), builtInConfig(HotkeySlot::scrolling));
  EXPECT_TRUE(reported_.empty());
}

TEST_F(HotkeyRecorderViewTest, AWindowShortcutDoesNotTakeTheKeyBeingRecorded) {
  QWidget window;
  auto* close = new QAction(&window);
  close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  window.addAction(close);
  int triggered = 0;
  QObject::connect(close, &QAction::triggered, [&] { ++triggered; });
  auto* view = new HotkeyRecorderView(HotkeySlot::region, &window);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  view->beginRecording();
  ASSERT_TRUE(view->hasFocus());
  QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(view->config(), (HotkeyConfig{13, 0x100}));
  EXPECT_EQ(triggered, 0);
  // Not recording, the shortcut works as usual.
  QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(triggered, 1);
}

TEST_F(HotkeyRecorderViewTest, RecordingIsTintedAndOutlinedInTheAccentColour) {
  auto view = recorder();
  const QImage idle = view->grab().toImage();
  view->beginRecording();
  const QImage recording = view->grab().toImage();
  const QColor base = view->palette().color(QPalette::Base);
  const QPoint inside(40, 4);  // above the title, below the outline
  EXPECT_EQ(idle.pixelColor(inside), base);
  const QColor tinted = recording.pixelColor(inside);
  EXPECT_NEAR(tinted.red(), base.red() * 0.88 + 255 * 0.12, 2);
  EXPECT_NEAR(tinted.green(), base.green() * 0.88 + 107 * 0.12, 2);
  EXPECT_NEAR(tinted.blue(), base.blue() * 0.88 + 92 * 0.12, 2);
  const QColor edge = recording.pixelColor(40, 0);
  EXPECT_NEAR(edge.red(), 255, 8);
  EXPECT_LT(edge.green(), 150);
  EXPECT_NE(idle.pixelColor(40, 0), edge);
}

}  // namespace
}  // namespace rollagram::hotkeys
