#include "hotkeys/hotkey_config.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

#include "core/log.h"
#include "core/settings.h"
#include "hotkeys/global_hotkey_manager.h"
#include "hotkeys/key_names.h"

namespace rollagram::hotkeys {
namespace {

class HotkeyConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = std::make_shared<core::Settings>(dir_.filePath("rollagram.conf"));
    core::Settings::setShared(settings_);
  }
  void TearDown() override { core::Settings::setShared(nullptr); }

  QTemporaryDir dir_;
  std::shared_ptr<core::Settings> settings_;
};

TEST_F(HotkeyConfigTest, NothingStoredGivesTheBuiltInBindingsWithTheirIds) {
  struct Case {
    HotkeySlot slot;
    std::uint32_t keyCode;
    std::uint32_t id;
  };
  const Case cases[] = {{HotkeySlot::scrolling, 18, 1},
                        {HotkeySlot::region, 19, 3},
                        {HotkeySlot::ocr, 20, 4},
                        {HotkeySlot::repeatCapture, 21, 5},
                        {HotkeySlot::windowCapture, 13, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(slotValue(c.slot));
    EXPECT_EQ(GlobalHotkeyManager::config(c.slot), (HotkeyConfig{c.keyCode, 0x300}));
    EXPECT_EQ(hotKeyId(c.slot), c.id);
  }
}

TEST_F(HotkeyConfigTest, StoredDataThatIsNotABindingGivesTheBuiltInOne) {
  const char* stored[] = {
      "",
      "not json",
      "null",
      "[18, 768]",
      "{}",
      R"({"keyCode": 0})",
      R"({"modifiers": 2304})",
      R"({"keyCode": "0", "modifiers": 2304})",
      R"({"keyCode": 0, "modifiers": true})",
      R"({"keyCode": null, "modifiers": 2304})",
      R"({"keyCode": 0.5, "modifiers": 2304})",
      R"({"keyCode": -1, "modifiers": 2304})",
      R"({"keyCode": 4294967296, "modifiers": 2304})",
      R"({"keyCode": 0, "modifiers": 2304)",
  };
  for (const char* data : stored) {
    SCOPED_TRACE(data);
    settings_->setData(core::SettingsKey::hotkey(2), QByteArray(data));
    EXPECT_EQ(GlobalHotkeyManager::config(HotkeySlot::region), (HotkeyConfig{19, 0x300}));
  }
  // Whole numbers written as floating point and extra members are still a binding.
  settings_->setData(core::SettingsKey::hotkey(2), R"({"keyCode": 40.0, "modifiers": 2304, "x": 1})");
  EXPECT_EQ(GlobalHotkeyManager::config(HotkeySlot::region), (HotkeyConfig{40, 0x900}));
  settings_->setData(core::SettingsKey::hotkey(2), R"({"keyCode": 4294967295, "modifiers": 256})");
  EXPECT_EQ(GlobalHotkeyManager::config(HotkeySlot::region), (HotkeyConfig{4294967295u, 256}));
}

// A global hotkey takes its keys from every application: a stored key without Ctrl, Alt or Meta
// (Shift alone still types) would stop the user typing it anywhere, and Escape belongs to the
// capture in progress. Such a binding is not used; the built-in one is, with one line saying why.
TEST_F(HotkeyConfigTest, StoredBindingsThatWouldTakeOrdinaryTypingGiveTheBuiltInOne) {
  const struct {
    HotkeyConfig stored;
    const char* line;
  } refused[] = {
      {{0, 0}, "[Hotkey] Stored binding A for region not used (it needs Ctrl, Alt or Meta); using Ctrl+Shift+2"},
      {{0, 0x200},
       "[Hotkey] Stored binding Shift+A for region not used (it needs Ctrl, Alt or Meta); using Ctrl+Shift+2"},
      {{96, 0}, "[Hotkey] Stored binding F5 for region not used (it needs Ctrl, Alt or Meta); using Ctrl+Shift+2"},
      {{49, 0x200},
       "[Hotkey] Stored binding Shift+Space for region not used (it needs Ctrl, Alt or Meta); using "
       "Ctrl+Shift+2"},
      {{53, 0x300},
       "[Hotkey] Stored binding Ctrl+Shift+Esc for region not used (Escape ends a capture); using "
       "Ctrl+Shift+2"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.line);
    settings_->setData(core::SettingsKey::hotkey(2), encodeConfig(c.stored));
    core::Log::Capture log;
    EXPECT_EQ(GlobalHotkeyManager::config(HotkeySlot::region), builtInConfig(HotkeySlot::region));
    EXPECT_EQ(log.texts(core::Log::Sink::standardOutput), std::vector<std::string>{c.line});
  }
  for (const HotkeyConfig accepted : {HotkeyConfig{0, 0x100}, HotkeyConfig{96, 0x800}, HotkeyConfig{0, 0x1200}}) {
    settings_->setData(core::SettingsKey::hotkey(2), encodeConfig(accepted));
    EXPECT_EQ(GlobalHotkeyManager::config(HotkeySlot::region), accepted);
    EXPECT_TRUE(isGlobalBinding(accepted));
  }
}

TEST_F(HotkeyConfigTest, SavedBindingIsStoredAsJsonUnderTheSlotKeyAndSurvivesARestart) {
  GlobalHotkeyManager::saveConfig(HotkeySlot::windowCapture, {40, 0x900});
  settings_->sync();

  core::Settings restarted(dir_.filePath("rollagram.conf"));
  const auto data = restarted.data(QStringLiteral("hotkey_5"));
  ASSERT_TRUE(data.has_value());
  const QJsonObject object = QJsonDocument::fromJson(*data).object();
  EXPECT_EQ(object.size(), 2);
  EXPECT_EQ(object.value("keyCode").toInteger(-1), 40);
  EXPECT_EQ(object.value("modifiers").toInteger(-1), 0x900);

  EXPECT_EQ(GlobalHotkeyManager::config(HotkeySlot::windowCapture), (HotkeyConfig{40, 0x900}));
  EXPECT_EQ(GlobalHotkeyManager::config(HotkeySlot::scrolling), (HotkeyConfig{18, 0x300}));  // others untouched
}

TEST(KeyNamesTest, BindingTextUsesTheLinuxModifierNamesInOrder) {
  struct Case {
    HotkeyConfig config;
    const char* text;
  };
  const Case cases[] = {
      {{18, 0x300}, "Ctrl+Shift+1"}, {{13, 0x300}, "Ctrl+Shift+W"},
      {{40, 0x900}, "Ctrl+Alt+K"},   {{0, 0x1b00}, "Ctrl+Alt+Shift+Meta+A"},
      {{49, 0x1000}, "Meta+Space"},  {{53, 0}, "Esc"},
      {{36, 0x200}, "Shift+Return"}, {{122, 0x800}, "Alt+F1"},
      {{123, 0x100}, "Ctrl+Left"},   {{42, 0x100}, "Ctrl+\\"},
      {{10, 0x100}, "Ctrl+Key10"},   {{200, 0}, "Key200"},
  };
  for (const Case& c : cases) EXPECT_EQ(bindingText(c.config).toStdString(), c.text);
}

TEST(KeyNamesTest, QtKeysAndModifiersGiveTheStoredForm) {
  struct Case {
    int qtKey;
    std::optional<std::uint32_t> code;
  };
  const Case cases[] = {
      {Qt::Key_K, 40},    {Qt::Key_1, 18},      {Qt::Key_Exclam, 18},  {Qt::Key_At, 19},
      {Qt::Key_W, 13},    {Qt::Key_Escape, 53}, {Qt::Key_Backtab, 48}, {Qt::Key_AsciiTilde, 50},
      {Qt::Key_F12, 111}, {Qt::Key_Shift, {}},  {Qt::Key_Meta, {}},    {Qt::Key_unknown, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(macKeyCodeForQtKey(c.qtKey), c.code) << c.qtKey;

  EXPECT_EQ(carbonModifiers(Qt::ControlModifier | Qt::AltModifier), 0x900u);
  EXPECT_EQ(carbonModifiers(Qt::ControlModifier | Qt::ShiftModifier), 0x300u);
  EXPECT_EQ(carbonModifiers(Qt::MetaModifier | Qt::KeypadModifier), 0x1000u);
  EXPECT_EQ(carbonModifiers(Qt::NoModifier), 0u);
}

}  // namespace
}  // namespace rollagram::hotkeys
