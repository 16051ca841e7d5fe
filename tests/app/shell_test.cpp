// The status menu, permissions, launch at login, the guide and About windows, on the fake desktop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>

#include "app/launch_at_login.h"
#include "app/shell_fixture.h"
#include "hotkeys/global_hotkey_manager.h"
#include "hotkeys/preferences_window.h"
#include "overlays/selection_overlay.h"
#include "overlays/selection_view.h"

namespace rollagram::app {
namespace {

class StatusMenuTest : public testing::ShellTest {};

TEST_F(StatusMenuTest, ItemsInOrderWithTagsAndStates) {
  core::Settings::shared().setBool(core::SettingsKey::ocrRemoveLinebreaks, true);
  launch();
  QStringList titles;
  for (QAction* action : delegate->statusMenu()->actions()) titles << (action->isSeparator() ? "-" : action->text());
  EXPECT_EQ(titles,
            (QStringList{"Start Scrolling Capture", "Region Screenshot", "OCR Text Capture", "Repeat Last Capture",
                         "Window Capture", "Record GIF", "OCR Engine", "-", "Auto-Scroll Mode",
                         "Remove Line Breaks (OCR)", "Capture from Top", "Launch at Login", "Capture History", "-",
                         "Preferences…", "User Guide", "About rollagram", "-", "Quit"}));
  const std::pair<int, const char*> shortcuts[] = {
      {MenuTag::capture, "Ctrl+Shift+1"},       {MenuTag::singleCapture, "Ctrl+Shift+2"},
      {MenuTag::ocr, "Ctrl+Shift+3"},           {MenuTag::repeatLastCapture, "Ctrl+Shift+4"},
      {MenuTag::windowCapture, "Ctrl+Shift+W"}, {MenuTag::gifRecord, ""},
  };
  for (const auto& [tag, keys] : shortcuts) {
    EXPECT_EQ(delegate->menuItem(tag)->shortcut().toString(QKeySequence::PortableText), keys) << tag;
  }
  EXPECT_TRUE(delegate->menuItem(MenuTag::engineVision)->isChecked());
  EXPECT_FALSE(delegate->menuItem(MenuTag::engineOCRSpace)->isChecked());
  EXPECT_FALSE(delegate->menuItem(MenuTag::autoScroll)->isChecked());
  EXPECT_TRUE(delegate->menuItem(MenuTag::ocrRemoveLinebreaks)->isChecked());
  EXPECT_FALSE(delegate->menuItem(MenuTag::captureFromTop)->isChecked());
  EXPECT_FALSE(delegate->menuItem(MenuTag::launchAtLogin)->isChecked());
  QMenu* history = delegate->statusMenu()->actions()[12]->menu();
  ASSERT_NE(history, nullptr);
  ASSERT_EQ(history->actions().size(), 1);
  EXPECT_EQ(history->actions()[0]->text(), "No captures yet");
  EXPECT_FALSE(history->actions()[0]->isEnabled());
}

TEST_F(StatusMenuTest, SwitchesChangeSettingsStatesAndLog) {
  launch();
  delegate->switchOCREngine(MenuTag::engineOCRSpace);
  EXPECT_EQ(core::Settings::shared().ocrEngine(), "OCR_SPACE");
  EXPECT_TRUE(delegate->menuItem(MenuTag::engineOCRSpace)->isChecked());
  EXPECT_FALSE(delegate->menuItem(MenuTag::engineVision)->isChecked());
  EXPECT_TRUE(log.contains("[rollagram] OCR engine switched to: OCR.space (Online)"));
  delegate->switchOCREngine(7);  // not an engine item
  EXPECT_EQ(core::Settings::shared().ocrEngine(), "OCR_SPACE");

  // The next start shows the same choice.
  delegate.reset();
  launch();
  EXPECT_TRUE(delegate->menuItem(MenuTag::engineOCRSpace)->isChecked());

  delegate->toggleOCRRemoveLinebreaks();
  EXPECT_TRUE(core::Settings::shared().ocrRemoveLinebreaks());
  EXPECT_TRUE(log.contains("[rollagram] ocr_remove_linebreaks = ON"));
  delegate->toggleCaptureFromTop();
  EXPECT_TRUE(delegate->menuItem(MenuTag::captureFromTop)->isChecked());
  EXPECT_TRUE(log.contains("[rollagram] captureFromTop = ON"));
  delegate->toggleAutoScroll();
  EXPECT_TRUE(delegate->captureSession().autoScroll);
  EXPECT_TRUE(delegate->menuItem(MenuTag::autoScroll)->isChecked());
  EXPECT_TRUE(log.contains("[rollagram] autoScroll = ON"));
  // Neither is kept across starts.
  delegate.reset();
  launch();
  EXPECT_FALSE(delegate->isCaptureFromTopMode());
  EXPECT_FALSE(delegate->captureSession().autoScroll);
}

TEST_F(StatusMenuTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
  launch();
  const LaunchAtLogin login(folder.filePath(QStringLiteral("autostart")),
                            QStringLiteral("/opt/roll agram/bin/rollagram"));
  delegate->toggleLaunchAtLogin();
  EXPECT_TRUE(log.contains("[rollagram] launchAtLogin = ON (status=1)"));
  EXPECT_TRUE(delegate->menuItem(MenuTag::launchAtLogin)->isChecked());
  QFile entry(login.entryPath());
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(entry.readAll());
  EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n"));
  EXPECT_TRUE(text.contains("\nExec=\""));
  entry.close();

  delegate->toggleLaunchAtLogin();
  EXPECT_TRUE(log.contains("[rollagram] launchAtLogin = OFF"));
  EXPECT_FALSE(QFile::exists(login.entryPath()));
  EXPECT_FALSE(delegate->menuItem(MenuTag::launchAtLogin)->isChecked());

  // The state is read again before the menu opens: an entry made elsewhere shows.
  QString error;
  ASSERT_TRUE(LaunchAtLogin(folder.filePath(QStringLiteral("autostart")), QStringLiteral("/bin/true")).enable(&error));
  delegate->menuNeedsUpdate();
  EXPECT_TRUE(delegate->menuItem(MenuTag::launchAtLogin)->isChecked());
}

TEST(LaunchAtLoginTest, ExecLineQuotesThePathAsDesktopEntriesRequire) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/rollagram", "Exec=\"/usr/bin/rollagram\""},
      {"/opt/my apps/rollagram", "Exec=\"/opt/my apps/rollagram\""},
      {"/tmp/a\"b$c`d\\e%f", "Exec=\"/tmp/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f\""},
  };
  for (const auto& [path, line] : cases) {
    EXPECT_TRUE(LaunchAtLogin::entryText(QString::fromUtf8(path)).contains(QString::fromUtf8(line) + "\n")) << path;
  }
  // A folder that cannot be made is reported, not ignored.
  QTemporaryDir folder;
  QFile blocker(folder.filePath("file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  QString error;
  EXPECT_FALSE(LaunchAtLogin(folder.filePath("file/autostart"), "/bin/true").enable(&error));
  EXPECT_FALSE(error.isEmpty());
}

// The autostart entry is written like any output: a link another user put in its place is not
// followed (needs root to make the link another user's).
TEST(LaunchAtLoginTest, AnotherUsersLinkInPlaceOfTheEntryIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a link another user's needs root";
  QTemporaryDir folder;
  const QString victim = folder.filePath("victim.txt");
  {
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("precious");
  }
  LaunchAtLogin login(folder.filePath(QStringLiteral("autostart")), QStringLiteral("/bin/true"));
  ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("autostart"))));
  ASSERT_TRUE(QFile::link(victim, login.entryPath()));
  ASSERT_EQ(::lchown(QFile::encodeName(login.entryPath()).constData(), 65534, 65534), 0);
  QString error;
  EXPECT_FALSE(login.enable(&error));
  EXPECT_TRUE(error.contains("link owned by another user")) << error.toStdString();
  QFile file(victim);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "precious");
}

class PermissionTest : public testing::ShellTest {
 protected:
  QAction* warning() { return delegate->menuItem(MenuTag::permissionWarning); }
};

TEST_F(PermissionTest, WarningItemTitleByWhatIsMissing) {
  struct Case {
    bool injection;
    bool monitoring;
    bool autoScroll;
    const char* title;  // nullptr: no item
    const char* logLine;
  };
  const Case cases[] = {
      {true, true, false, nullptr, "[rollagram] optional perms missing: "},
      {true, false, false, "Input Monitoring not granted — reduced scroll precision. Click to grant.",
       "[rollagram] optional perms missing: inputMonitoring"},
      {false, false, false, "Accessibility, Input Monitoring not granted — reduced scroll precision. Click to grant.",
       "[rollagram] optional perms missing: accessibility,inputMonitoring"},
      {false, false, true, "Accessibility not granted — auto-scroll unavailable. Click to grant.",
       "[rollagram] optional perms missing: accessibility,inputMonitoring"},
  };
  for (const Case& c : cases) {
    world.desktop.setInjectionAvailable(c.injection);
    world.desktop.setInputMonitoringAvailable(c.monitoring);
    delegate.reset();
    launch();
    if (c.autoScroll) {
      dialogs.answers = {1};
      delegate->toggleAutoScroll();
      // The item made at start-up keeps its title; only a fresh item is titled for auto-scroll.
      delegate->statusMenu()->removeAction(warning());
      delegate->refreshPermissionWarning();
    }
    EXPECT_TRUE(log.contains(c.logLine)) << c.logLine;
    if (!c.title) {
      EXPECT_EQ(warning(), nullptr);
      continue;
    }
    ASSERT_NE(warning(), nullptr);
    EXPECT_EQ(warning()->text(), c.title);
    EXPECT_EQ(delegate->statusMenu()->actions().first(), warning());
  }
}

TEST_F(PermissionTest, WarningKeepsItsTitleUntilNothingIsMissing) {
  world.desktop.setInjectionAvailable(false);
  world.desktop.setInputMonitoringAvailable(false);
  launch();
  const QString before = warning()->text();
  world.desktop.setInjectionAvailable(true);
  delegate->refreshPermissionWarning();
  EXPECT_EQ(warning()->text(), before);
  world.desktop.setInputMonitoringAvailable(true);
  delegate->refreshPermissionWarning();
  EXPECT_EQ(warning(), nullptr);
  EXPECT_EQ(delegate->statusMenu()->actions().first()->text(), "Start Scrolling Capture");
}

TEST_F(PermissionTest, WarningItemExplainsWhatIsMissing) {
  world.desktop.setInputMonitoringAvailable(false);
  launch();
  warning()->trigger();
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0].message, "Input Monitoring");
  EXPECT_TRUE(dialogs.alerts[0].informativeText.contains("XInput2"));
}

TEST_F(PermissionTest, AutoScrollAlertOncePerRunAndTheSelectionComesBack) {
  world.desktop.setInjectionAvailable(false);
  launch();
  delegate->request(CaptureKind::scrolling);
  ASSERT_NE(delegate->selectionOverlay(), nullptr);
  // "Later": the overlay is back at once.
  dialogs.answers = {1};
  delegate->selectionOverlay()->view()->onToggleAutoScroll();
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0].message, "Auto-scroll requires Accessibility permission");
  EXPECT_EQ(dialogs.alerts[0].buttons, (QStringList{"How to Enable", "Later"}));
  EXPECT_TRUE(delegate->axAutoScrollWarned());
  EXPECT_TRUE(delegate->selectionOverlay()->view()->isVisible());
  EXPECT_TRUE(delegate->captureSession().autoScroll);
  // Off and on again: no second alert.
  delegate->selectionOverlay()->view()->onToggleAutoScroll();
  delegate->selectionOverlay()->view()->onToggleAutoScroll();
  delegate->toggleAutoScroll();
  delegate->toggleAutoScroll();
  EXPECT_EQ(dialogs.alerts.size(), 1u);
}

TEST_F(PermissionTest, AutoScrollAlertSettingsButtonExplainsAndReturnsToTheSelection) {
  world.desktop.setInjectionAvailable(false);
  launch();
  delegate->request(CaptureKind::scrolling);
  dialogs.answers = {0, 0};
  delegate->selectionOverlay()->view()->onToggleAutoScroll();
  ASSERT_EQ(dialogs.alerts.size(), 2u);
  EXPECT_EQ(dialogs.alerts[1].message, "Accessibility");
  EXPECT_TRUE(dialogs.alerts[1].informativeText.contains("XTEST"));
  EXPECT_TRUE(delegate->selectionOverlay()->view()->isVisible());
}

class WindowsTest : public testing::ShellTest {};

TEST_F(WindowsTest, GuideAtFirstStartAndFromTheMenu) {
  core::Settings::shared().setBool(core::SettingsKey::hasSeenGuide, false);
  launch();
  ASSERT_NE(delegate->guideWindow(), nullptr);
  EXPECT_TRUE(core::Settings::shared().hasSeenGuide());
  auto* box = delegate->guideWindow()->findChild<QCheckBox*>();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isChecked());
  EXPECT_EQ(delegate->guideWindow()->windowTitle(), "Welcome to rollagram");
  QStringList texts;
  for (auto* label : delegate->guideWindow()->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(
      texts.contains("Ctrl+Shift+1 scrolling screenshot · Ctrl+Shift+2 region screenshot · Ctrl+Shift+3 OCR · "
                     "Ctrl+Shift+4 repeat last region · Ctrl+Shift+W window screenshot"))
      << texts.join("|").toStdString();
  box->setChecked(false);  // opens again at the next start
  EXPECT_FALSE(core::Settings::shared().hasSeenGuide());
  delegate->closeGuide();
  advance(0);
  EXPECT_EQ(delegate->guideWindow(), nullptr);

  delegate.reset();
  launch();
  ASSERT_NE(delegate->guideWindow(), nullptr);
  delegate->closeGuide();
  // From the menu or a link: unchecked, and the setting is left alone.
  delegate->openURLs({"rollagram://guide"});
  ASSERT_NE(delegate->guideWindow(), nullptr);
  EXPECT_FALSE(delegate->guideWindow()->findChild<QCheckBox*>()->isChecked());
  EXPECT_TRUE(core::Settings::shared().hasSeenGuide());
}

TEST_F(WindowsTest, PreferencesOpenOnceAndABindingChangeRegistersAgain) {
  launch();
  delegate->preferencesServices.apiKey = {};
  delegate->handleCommand(AppCommand::preferences);
  hotkeys::PreferencesWindow* window = delegate->preferencesWindow();
  ASSERT_NE(window, nullptr);
  delegate->showPreferences();
  EXPECT_EQ(delegate->preferencesWindow(), window);

  auto& hotkeys = world.platform.fakeHotkeys();
  ASSERT_TRUE(hotkeys.isRegistered(19, 0x300));
  hotkeys::GlobalHotkeyManager::saveConfig(hotkeys::HotkeySlot::region, {40, 0x900});
  window->onHotkeyChanged(hotkeys::HotkeySlot::region, {40, 0x900});
  EXPECT_FALSE(hotkeys.isRegistered(19, 0x300));
  EXPECT_TRUE(hotkeys.isRegistered(40, 0x900));
  EXPECT_EQ(hotkeys.press(40, 0x900), 1);
  advance(0);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::selecting);
  EXPECT_TRUE((delegate->currentKind() == CaptureKind::region));

  // The launch-at-login box goes through the same autostart entry as the menu.
  window->launchAtLoginBox()->click();
  EXPECT_TRUE(delegate->menuItem(MenuTag::launchAtLogin)->isChecked());
  // Closing hides the window; the same one comes back.
  window->close();
  advance(0);
  EXPECT_FALSE(window->isVisible());
  delegate->showPreferences();
  EXPECT_EQ(delegate->preferencesWindow(), window);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowsTest, AboutIsReusedWhileOpen) {
  launch();
  delegate->showAbout();
  QWidget* about = delegate->aboutWindow();
  ASSERT_NE(about, nullptr);
  delegate->showAbout();
  EXPECT_EQ(delegate->aboutWindow(), about);
  delegate->closeAbout();
  EXPECT_EQ(delegate->aboutWindow(), nullptr);
}

TEST_F(WindowsTest, LinksRunTheirFlowsAndQuitReleasesTheHotkeys) {
  launch();
  delegate->openURLs({"rollagram://Scroll", "rollagram://region"});  // only the first counts
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::idle);
  delegate->openURLs({"rollagram://area/anything?x=1"});
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::selecting);
  EXPECT_TRUE((delegate->currentKind() == CaptureKind::region));
  delegate->handleEscape();

  int quits = 0;
  delegate->onQuit = [&] { ++quits; };
  auto& hotkeys = world.platform.fakeHotkeys();
  EXPECT_TRUE(hotkeys.isRegistered(18, 0x300));
  delegate->quit();
  EXPECT_EQ(quits, 1);
  EXPECT_FALSE(hotkeys.isRegistered(18, 0x300));
}

}  // namespace
}  // namespace rollagram::app
