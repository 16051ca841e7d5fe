#include "hotkeys/preferences_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <utility>
#include <vector>

#include "core/log.h"
#include "hotkeys/global_hotkey_manager.h"
#include "hotkeys/hotkey_recorder_view.h"
#include "settings_fixture.h"

namespace rollagram::hotkeys {
namespace {

using Report = std::pair<HotkeySlot, HotkeyConfig>;

class PreferencesWindowTest : public SettingsFixture {
 protected:
  std::unique_ptr<PreferencesWindow> open(PreferencesServices services = {}) {
    auto window = std::make_unique<PreferencesWindow>(std::move(services));
    window->onHotkeyChanged = [this](HotkeySlot slot, const HotkeyConfig& config) {
      reports_.emplace_back(slot, config);
      // The binding is stored before it is reported.
      storedWhenReported_.push_back(GlobalHotkeyManager::config(slot));
    };
    window->show();
    return window;
  }
  static QStringList labelTexts(const QWidget& window) {
    QStringList texts;
    for (const QLabel* label : window.findChildren<QLabel*>()) texts << label->text();
    return texts;
  }

  std::vector<Report> reports_;
  std::vector<HotkeyConfig> storedWhenReported_;
};

TEST_F(PreferencesWindowTest, ShortcutsInSlotOrderAboveTheGeneralSection) {
  auto window = open();
  EXPECT_EQ(window->windowTitle(), "Preferences");
  EXPECT_EQ(window->width(), 420);
  EXPECT_GE(window->height(), 420);
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  const QStringList texts = labelTexts(*window);
  for (const char* text : {"Keyboard Shortcuts", "General", "Default Image Format"}) {
    EXPECT_TRUE(texts.contains(text)) << text;
  }

  const QStringList titles = {"Scrolling Capture", "Region Screenshot", "OCR Text Capture", "Repeat Last Capture",
                              "Window Capture"};
  const QStringList bindings = {"Ctrl+Shift+1", "Ctrl+Shift+2", "Ctrl+Shift+3", "Ctrl+Shift+4", "Ctrl+Shift+W"};
  int previousBottom = 0;
  for (std::size_t i = 0; i < kAllSlots.size(); ++i) {
    const HotkeyRecorderView* row = window->recorder(kAllSlots[i]);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->slot(), kAllSlots[i]);
    EXPECT_EQ(row->titleLabel()->text(), titles[int(i)]);
    EXPECT_EQ(row->label()->text(), bindings[int(i)]);
    EXPECT_EQ(row->geometry().left(), 20);
    EXPECT_EQ(row->width(), 380);
    if (i > 0) {
      EXPECT_EQ(row->geometry().top(), previousBottom + 6);
    }
    previousBottom = row->geometry().bottom() + 1;
  }
  EXPECT_EQ(window->resetButton()->text(), "Reset All");
  EXPECT_EQ(window->resetButton()->geometry().right() + 1, 420 - 20);
  EXPECT_LT(window->resetButton()->geometry().bottom(), window->recorder(HotkeySlot::scrolling)->geometry().top());
  EXPECT_GT(window->launchAtLoginBox()->geometry().top(), previousBottom);
  EXPECT_EQ(window->launchAtLoginBox()->text(), "Launch at Login");
  EXPECT_GT(window->formatPopUp()->geometry().top(), window->launchAtLoginBox()->geometry().bottom());
  EXPECT_EQ(window->apiKeyRow(), nullptr);  // nothing to store a key in
  EXPECT_LE(window->formatPopUp()->geometry().bottom(), window->height());
}

TEST_F(PreferencesWindowTest, ResetAllStoresAndReportsEveryBuiltInBindingInSlotOrder) {
  GlobalHotkeyManager::saveConfig(HotkeySlot::scrolling, {40, 0x900});
  GlobalHotkeyManager::saveConfig(HotkeySlot::windowCapture, {0, 0x1000});
  auto window = open();
  ASSERT_EQ(window->recorder(HotkeySlot::scrolling)->label()->text(), "Ctrl+Alt+K");
  window->recorder(HotkeySlot::ocr)->beginRecording();

  QTest::mouseClick(window->resetButton(), Qt::LeftButton);
  std::vector<Report> expected;
  for (HotkeySlot slot : kAllSlots) expected.emplace_back(slot, builtInConfig(slot));
  EXPECT_EQ(reports_, expected);
  for (HotkeySlot slot : kAllSlots) {
    EXPECT_EQ(GlobalHotkeyManager::config(slot), builtInConfig(slot));
    EXPECT_TRUE(settings().contains(core::SettingsKey::hotkey(slotValue(slot))));
    EXPECT_FALSE(window->recorder(slot)->isRecording());
  }
  EXPECT_EQ(window->recorder(HotkeySlot::scrolling)->label()->text(), "Ctrl+Shift+1");
  EXPECT_EQ(window->recorder(HotkeySlot::ocr)->label()->text(), "Ctrl+Shift+3");
  EXPECT_EQ(window->recorder(HotkeySlot::windowCapture)->label()->text(), "Ctrl+Shift+W");
}

TEST_F(PreferencesWindowTest, ARecordedBindingIsStoredThenReported) {
  auto window = open();
  HotkeyRecorderView* region = window->recorder(HotkeySlot::region);
  region->beginRecording();
  QTest::keyClick(region, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(reports_, (std::vector<Report>{{HotkeySlot::region, {40, 0x900}}}));
  EXPECT_EQ(storedWhenReported_, (std::vector<HotkeyConfig>{{40, 0x900}}));
  EXPECT_EQ(GlobalHotkeyManager::config(HotkeySlot::region), (HotkeyConfig{40, 0x900}));
  EXPECT_EQ(GlobalHotkeyManager::config(HotkeySlot::scrolling), builtInConfig(HotkeySlot::scrolling));
}

TEST_F(PreferencesWindowTest, FormatPopUpShowsAndStoresTheDefaultFormat) {
  const std::pair<qint64, const char*> cases[] = {{0, "PNG"}, {1, "JPEG"}, {2, "PDF"}, {7, "PNG"}};
  for (const auto& [stored, shown] : cases) {
    settings().setInteger(core::SettingsKey::defaultFormat, stored);
    auto window = open();
    EXPECT_EQ(window->formatPopUp()->currentText(), shown) << stored;
  }
  auto window = open();
  QComboBox* popUp = window->formatPopUp();
  EXPECT_EQ(popUp->count(), 3);
  popUp->setCurrentIndex(2);
  EXPECT_EQ(settings().integer(core::SettingsKey::defaultFormat), 2);
  popUp->setCurrentIndex(1);
  EXPECT_EQ(settings().integer(core::SettingsKey::defaultFormat), 1);
}

TEST_F(PreferencesWindowTest, LaunchAtLoginBoxShowsTheServiceAndTogglesIt) {
  bool enabled = true;
  bool refuse = false;
  std::vector<bool> requests;
  PreferencesServices services;
  services.launchAtLoginEnabled = [&] { return enabled; };
  services.setLaunchAtLogin = [&](bool enable, QString* error) {
    requests.push_back(enable);
    if (refuse) {
      *error = "read-only file system";
      return false;
    }
    enabled = enable;
    return true;
  };
  auto window = open(services);
  QCheckBox* box = window->launchAtLoginBox();
  EXPECT_TRUE(box->isChecked());
  EXPECT_FALSE(settings().contains(core::SettingsKey::launchAtLogin));  // opening stores nothing

  box->click();
  EXPECT_EQ(requests, std::vector<bool>{false});
  EXPECT_FALSE(box->isChecked());
  EXPECT_FALSE(enabled);
  EXPECT_TRUE(settings().contains(core::SettingsKey::launchAtLogin));
  EXPECT_FALSE(settings().boolValue(core::SettingsKey::launchAtLogin));

  // A refused change leaves the box showing what really happens at the next login.
  refuse = true;
  box->click();
  EXPECT_EQ(requests, (std::vector<bool>{false, true}));
  EXPECT_FALSE(box->isChecked());
  EXPECT_FALSE(settings().boolValue(core::SettingsKey::launchAtLogin));
  refuse = false;
  box->click();
  EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(settings().boolValue(core::SettingsKey::launchAtLogin));
}

TEST_F(PreferencesWindowTest, WithoutALaunchServiceTheBoxShowsTheStoredChoice) {
  settings().setBool(core::SettingsKey::launchAtLogin, true);
  auto window = open();
  EXPECT_TRUE(window->launchAtLoginBox()->isChecked());
  window->launchAtLoginBox()->click();
  EXPECT_FALSE(settings().boolValue(core::SettingsKey::launchAtLogin));
}

TEST_F(PreferencesWindowTest, CloseReportsAndOnlyHidesTheWindow) {
  auto window = open();
  int closed = 0;
  window->onClose = [&] { ++closed; };
  EXPECT_TRUE(window->close());
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(window->isHidden());
  EXPECT_FALSE(window->testAttribute(Qt::WA_DeleteOnClose));
}

}  // namespace
}  // namespace rollagram::hotkeys
