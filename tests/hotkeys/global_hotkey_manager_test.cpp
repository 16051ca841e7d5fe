#include "hotkeys/global_hotkey_manager.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/manual_scheduler.h"
#include "core/settings.h"
#include "platform/fake/fake_hotkey_service.h"

namespace rollagram::hotkeys {
namespace {

using platform::HotkeyService;
using platform::fake::FakeHotkeyService;

class GlobalHotkeyManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = std::make_shared<core::Settings>(dir_.filePath("rollagram.conf"));
    core::Settings::setShared(settings_);
  }
  void TearDown() override { core::Settings::setShared(nullptr); }

  // A handler that notes its name in `called`.
  GlobalHotkeyManager::Handler note(std::string name) {
    return [this, name] { called_.push_back(name); };
  }
  void registerAllBuiltIn() {
    const char* names[] = {"scrolling", "region", "ocr", "repeat", "window"};
    for (HotkeySlot slot : kAllSlots) {
      manager_->registerHotkey(slot, GlobalHotkeyManager::config(slot), note(names[slotValue(slot) - 1]));
    }
  }
  std::vector<std::string> output() const { return capture_.texts(core::Log::Sink::standardOutput); }

  QTemporaryDir dir_;
  std::shared_ptr<core::Settings> settings_;
  core::ManualScheduler scheduler_;
  FakeHotkeyService service_{scheduler_};
  std::unique_ptr<GlobalHotkeyManager> manager_ = std::make_unique<GlobalHotkeyManager>(service_);
  std::vector<std::string> called_;
  core::Log::Capture capture_;
};

TEST_F(GlobalHotkeyManagerTest, RegisteringTheFiveSlotsLogsTheirLinesAndUsesTheirIds) {
  registerAllBuiltIn();
  EXPECT_EQ(output(),
            (std::vector<std::string>{
                "[Hotkey] Registered Ctrl+Shift+1 for scrolling", "[Hotkey] Registered Ctrl+Shift+2 for region",
                "[Hotkey] Registered Ctrl+Shift+3 for ocr", "[Hotkey] Registered Ctrl+Shift+4 for repeat",
                "[Hotkey] Registered Ctrl+Shift+W for window"}));
  std::vector<std::uint32_t> ids;
  for (const auto& registration : service_.registrations()) ids.push_back(registration.id);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 3, 4, 5, 6}));
  for (HotkeySlot slot : kAllSlots) EXPECT_TRUE(manager_->isRegistered(slot));
}

TEST_F(GlobalHotkeyManagerTest, SuccessLinesNameTheBindingsThatAreRegistered) {
  GlobalHotkeyManager::saveConfig(HotkeySlot::scrolling, {0, 0x800});  // Alt+A
  GlobalHotkeyManager::saveConfig(HotkeySlot::region, {40, 0x900});
  registerAllBuiltIn();
  EXPECT_EQ(output()[0], "[Hotkey] Registered Alt+A for scrolling");
  EXPECT_EQ(output()[1], "[Hotkey] Registered Ctrl+Alt+K for region");
  EXPECT_TRUE(service_.isRegistered(0, 0x800));
  EXPECT_TRUE(service_.isRegistered(40, 0x900));
  EXPECT_FALSE(service_.isRegistered(18, 0x300));

  manager_->unregisterAll();
  capture_.clear();
  manager_->registerHotkey(HotkeySlot::scrolling, {18, 0x1000}, note("scrolling"));
  EXPECT_EQ(output(), std::vector<std::string>{"[Hotkey] Registered Meta+1 for scrolling"});
}

TEST_F(GlobalHotkeyManagerTest, RefusedCombinationPrintsTheStatusAndLeavesTheSlotWithoutAHotkey) {
  service_.refuse(19, 0x300, 10);  // held by another application
  service_.refuse(13, 0x300, -9878);
  GlobalHotkeyManager::saveConfig(HotkeySlot::scrolling, {300, 0x300});  // no such key
  registerAllBuiltIn();
  EXPECT_EQ(output(), (std::vector<std::string>{"[Hotkey] Registering Ctrl+Shift+Key300 for scrolling failed: " +
                                                    std::to_string(HotkeyService::kNoSuchKey),
                                                "[Hotkey] Registering Ctrl+Shift+2 for region failed: 10",
                                                "[Hotkey] Registered Ctrl+Shift+3 for ocr",
                                                "[Hotkey] Registered Ctrl+Shift+4 for repeat",
                                                "[Hotkey] Registering Ctrl+Shift+W for window failed: -9878"}));
  EXPECT_FALSE(manager_->isRegistered(HotkeySlot::scrolling));
  EXPECT_FALSE(manager_->isRegistered(HotkeySlot::region));
  EXPECT_EQ(service_.press(19, 0x300), 0);

  // Registering a slot again without unregistering first keeps the first registration; the
  // service already holds that combination, so the second attempt fails.
  capture_.clear();
  manager_->registerHotkey(HotkeySlot::ocr, {20, 0x300}, note("ocr again"));
  EXPECT_EQ(output(), std::vector<std::string>{"[Hotkey] Registering Ctrl+Shift+3 for ocr failed: " +
                                               std::to_string(HotkeyService::kAlreadyRegistered)});
  EXPECT_TRUE(manager_->isRegistered(HotkeySlot::ocr));
  service_.press(20, 0x300);
  scheduler_.runPending();
  EXPECT_EQ(called_, std::vector<std::string>{"ocr again"});  // the new handler on the old registration
}

TEST_F(GlobalHotkeyManagerTest, PressesReachTheSlotHandlersOnTheMainQueueById) {
  registerAllBuiltIn();
  manager_->onEscape = note("escape");
  ASSERT_TRUE(manager_->registerEscapeHotKey());

  const std::uint32_t pressedKeys[] = {13, 21, 20, 19, 18};
  for (std::uint32_t key : pressedKeys) EXPECT_EQ(service_.press(key, 0x300), 1) << key;
  EXPECT_EQ(service_.press(53, 0), 1);
  EXPECT_EQ(service_.press(18, 0x100), 0);  // Shift missing
  EXPECT_TRUE(called_.empty());             // nothing runs before the main queue does
  scheduler_.runPending();
  EXPECT_EQ(called_, (std::vector<std::string>{"window", "repeat", "ocr", "region", "scrolling", "escape"}));
}

TEST_F(GlobalHotkeyManagerTest, IdsOfOtherUsersOfTheServiceAreIgnored) {
  registerAllBuiltIn();
  ASSERT_TRUE(service_.registerHotkey(0, 0, 7).ok());
  ASSERT_TRUE(service_.registerHotkey(1, 0, 0).ok());
  service_.press(0, 0);
  service_.press(1, 0);
  scheduler_.runPending();
  EXPECT_TRUE(called_.empty());
}

TEST_F(GlobalHotkeyManagerTest, EscapeIsTakenOnlyWhileRegisteredAndOnlyOnce) {
  registerAllBuiltIn();
  manager_->onEscape = note("escape");
  EXPECT_EQ(service_.press(53, 0), 0);  // no capture in progress: Escape is the applications'

  ASSERT_TRUE(manager_->registerEscapeHotKey());
  ASSERT_TRUE(manager_->registerEscapeHotKey());
  EXPECT_TRUE(manager_->isEscapeRegistered());
  int escapes = 0;
  for (const auto& registration : service_.registrations()) escapes += registration.keyCode == 53 ? 1 : 0;
  EXPECT_EQ(escapes, 1);
  EXPECT_EQ(service_.press(53, 0), 1);
  scheduler_.runPending();
  EXPECT_EQ(called_, std::vector<std::string>{"escape"});

  manager_->releaseEscapeHotKey();
  manager_->releaseEscapeHotKey();
  EXPECT_FALSE(manager_->isEscapeRegistered());
  EXPECT_EQ(service_.press(53, 0), 0);
  EXPECT_EQ(service_.registrations().size(), 5u);  // the slots stay

  // A refused Escape is not kept; the next start tries again.
  service_.refuse(53, 0, 10);
  EXPECT_FALSE(manager_->registerEscapeHotKey());
  EXPECT_FALSE(manager_->isEscapeRegistered());
  service_.refuse(53, 0, 0);
  EXPECT_TRUE(manager_->registerEscapeHotKey());
  EXPECT_TRUE(output().size() == 5u);  // Escape prints nothing

  manager_->unregisterAll();
  EXPECT_FALSE(manager_->isEscapeRegistered());
  EXPECT_TRUE(service_.registrations().empty());
}

TEST_F(GlobalHotkeyManagerTest, ReregisterAllPicksUpASavedBindingForSlotsWithHandlers) {
  manager_->registerHotkey(HotkeySlot::scrolling, {18, 0x300}, note("scrolling"));
  manager_->registerHotkey(HotkeySlot::region, {19, 0x300}, note("region"));
  manager_->registerHotkey(HotkeySlot::ocr, {20, 0x300}, nullptr);
  ASSERT_TRUE(manager_->registerEscapeHotKey());
  GlobalHotkeyManager::saveConfig(HotkeySlot::region, {40, 0x900});
  capture_.clear();

  manager_->reregisterAll();
  EXPECT_EQ(output(), (std::vector<std::string>{"[Hotkey] Registered Ctrl+Shift+1 for scrolling",
                                                "[Hotkey] Registered Ctrl+Alt+K for region"}));
  EXPECT_EQ(service_.registrations().size(), 2u);  // no Escape, no handler-less ocr
  EXPECT_FALSE(manager_->isEscapeRegistered());
  EXPECT_FALSE(manager_->isRegistered(HotkeySlot::ocr));
  EXPECT_EQ(service_.press(19, 0x300), 0);
  EXPECT_EQ(service_.press(40, 0x900), 1);
  EXPECT_EQ(service_.press(18, 0x300), 1);
  scheduler_.runPending();
  EXPECT_EQ(called_, (std::vector<std::string>{"region", "scrolling"}));
}

TEST_F(GlobalHotkeyManagerTest, SlotWithoutHandlerKeepsItsHotkeyButPressingCallsNothing) {
  manager_->registerHotkey(HotkeySlot::repeatCapture, {21, 0x300}, nullptr);
  EXPECT_TRUE(manager_->isRegistered(HotkeySlot::repeatCapture));
  EXPECT_FALSE(manager_->hasHandler(HotkeySlot::repeatCapture));
  EXPECT_EQ(service_.press(21, 0x300), 1);
  scheduler_.runPending();
  EXPECT_TRUE(called_.empty());
}

TEST_F(GlobalHotkeyManagerTest, PressesQueuedBeforeUnregisteringOrDestroyingDoNothing) {
  registerAllBuiltIn();
  service_.press(18, 0x300);
  manager_->unregisterAll();
  scheduler_.runPending();
  EXPECT_TRUE(called_.empty());

  manager_->reregisterAll();
  EXPECT_EQ(service_.registrations().size(), 5u);  // the handlers stayed
  service_.press(19, 0x300);
  manager_.reset();
  EXPECT_TRUE(service_.registrations().empty());
  scheduler_.runPending();
  EXPECT_TRUE(called_.empty());
}

TEST_F(GlobalHotkeyManagerTest, HandlerMayReregisterWhileItRuns) {
  manager_->registerHotkey(HotkeySlot::scrolling, {18, 0x300}, [this] {
    called_.push_back("scrolling");
    GlobalHotkeyManager::saveConfig(HotkeySlot::scrolling, {0, 0x300});
    manager_->reregisterAll();
  });
  service_.press(18, 0x300);
  scheduler_.runPending();
  EXPECT_EQ(called_, std::vector<std::string>{"scrolling"});
  EXPECT_TRUE(service_.isRegistered(0, 0x300));
  service_.press(0, 0x300);
  scheduler_.runPending();
  EXPECT_EQ(called_.size(), 2u);
}

}  // namespace
}  // namespace rollagram::hotkeys
