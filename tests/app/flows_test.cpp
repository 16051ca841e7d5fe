// The flow runner on the fake desktop: every request in every phase, and what each flow does at
// its edges (modal dialogs, Escape, the keys it names, what its overlay says, where results go).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "app/coordinator_fixture.h"
#include "editor/quick_access_panel.h"
#include "editor/result_window.h"
#include "gif/gif_recorder.h"
#include "hotkeys/key_names.h"
#include "hotkeys/preferences_window.h"
#include "overlays/countdown_overlay.h"
#include "overlays/preview_window.h"
#include "overlays/selection_prompt.h"
#include "overlays/window_picker_overlay.h"
#include "overlays/window_picker_view.h"
#include "platform/fake/fake_platform.h"

namespace rollagram::app {
namespace {

using FlowTest = CoordinatorTest;

void pressEscape(QWidget* widget) {
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(widget, &escape);
}

// Every registered kind, with one flow each and a name of its own; nothing registered outside
// the enum.
TEST(FlowRegistry, EveryCaptureKindHasExactlyOneFlowAndAName) {
  const std::vector<RegisteredFlow> flows = registeredFlows();
  std::set<std::string> names;
  for (int i = 0; i < kCaptureKindCount; ++i) {
    const auto kind = CaptureKind(i);
    EXPECT_EQ(std::count_if(flows.begin(), flows.end(), [&](const auto& flow) { return flow.kind == kind; }), 1)
        << "kind " << i;
    const char* name = captureKindName(kind);
    ASSERT_NE(name, nullptr) << "kind " << i;
    EXPECT_STRNE(name, "") << "kind " << i;
    EXPECT_TRUE(names.insert(name).second) << "two kinds named " << name;
  }
  EXPECT_EQ(flows.size(), std::size_t(kCaptureKindCount));
}

// Every registered request in every phase: which phase and flow follow. The phases are entered
// through the scrolling, window and GIF flows; what a request does there follows from three
// rules, so a new kind needs no rows: only the scrolling hotkey acts on a running flow (it
// cancels a selection and stops a capture), the window picker gives way to any other capture as
// if nothing ran, and everything else waits for idle.
TEST_F(FlowTest, EveryRequestInEveryPhase) {
  using K = CaptureKind;
  using P = CapturePhase;
  enum class Outcome { unchanged, idle, asFromIdle };
  struct Rule {
    P phase;
    std::optional<K> running;  // the flow that runs in `phase`
    Outcome scrollingKey;      // a scrolling request
    Outcome sameKind;          // a request of the running flow's kind
    Outcome otherKinds;
  };
  const Rule rules[] = {
      {P::idle, {}, Outcome::asFromIdle, Outcome::asFromIdle, Outcome::asFromIdle},
      {P::selecting, K::scrolling, Outcome::idle, Outcome::idle, Outcome::unchanged},
      {P::picking, K::window, Outcome::asFromIdle, Outcome::unchanged, Outcome::asFromIdle},
      {P::capturing, K::scrolling, Outcome::idle, Outcome::idle, Outcome::unchanged},
      {P::stopping, K::scrolling, Outcome::unchanged, Outcome::unchanged, Outcome::unchanged},
      // The countdown: no recorder to stop yet.
      {P::recording, K::gif, Outcome::unchanged, Outcome::unchanged, Outcome::unchanged},
  };
  struct State {
    P phase;
    std::optional<K> kind;
  };
  std::map<K, State> fromIdle;
  core::Settings::shared().setLastSelectionRegion(kRegion);
  for (const Rule& rule : rules) {
    for (const K kind : registeredKinds()) {
      const std::string name = std::string(captureKindName(kind)) + " in " + capturePhaseName(rule.phase);
      delegate.reset();
      launch();
      enter(rule.phase);
      // Past the scrolling hotkey's debounce, yet before a stop asked for by Escape runs.
      advance(rule.phase == P::stopping ? 0.2 : 0.6);
      const State before{delegate->capturePhase(), delegate->currentKind()};
      ASSERT_EQ(before.kind, rule.running) << name;
      const auto* selection = delegate->selectionOverlay();
      const auto* picker = delegate->windowPickerOverlay();
      delegate->request(kind);
      advance(0);
      const State after{delegate->capturePhase(), delegate->currentKind()};
      if (rule.phase == P::idle) {
        // A flow of this kind starts; one done at once leaves no current flow.
        EXPECT_EQ(after.kind, after.phase == P::idle ? std::nullopt : std::optional<K>(kind)) << name;
        fromIdle[kind] = after;
      }
      const Outcome outcome = kind == K::scrolling   ? rule.scrollingKey
                              : kind == rule.running ? rule.sameKind
                                                     : rule.otherKinds;
      State expected = before;
      if (outcome == Outcome::idle) expected = State{P::idle, std::nullopt};
      if (outcome == Outcome::asFromIdle) expected = fromIdle.at(kind);
      EXPECT_EQ(after.phase, expected.phase) << name;
      EXPECT_EQ(after.kind, expected.kind) << name;
      EXPECT_EQ(escapeRegistered(), FlowRunner::takesEscape(after.phase) || delegate->quickAccessPanel() != nullptr)
          << name;
      if (outcome == Outcome::unchanged) {
        // Nothing new opened over what runs.
        EXPECT_EQ(delegate->selectionOverlay(), selection) << name;
        EXPECT_EQ(delegate->windowPickerOverlay(), picker) << name;
      }
      // The selection stays as the frame of a scrolling capture until it has stopped.
      const bool selectionShown =
          after.phase == P::selecting || after.phase == P::capturing || after.phase == P::stopping;
      EXPECT_EQ(delegate->selectionOverlay() != nullptr, selectionShown) << name;
      EXPECT_EQ(delegate->windowPickerOverlay() != nullptr, after.phase == P::picking) << name;
    }
  }
  EXPECT_TRUE(dialogs.alerts.empty());
}

TEST_F(FlowTest, ARequestRaisedUnderAModalAlertWaitsForItToClose) {
  delegate->recognizeOnDevice = [&](const QImage&, auto completion) {
    world.scheduler.post([completion] { completion(QStringLiteral("some text")); });
  };
  bool overlayUnderTheAlert = false;
  dialogs.whileAlertOpen = [&](const Alert& alert) {
    if (alert.message != "Text Copied") return;
    // The region hotkey, pressed while "Text Copied" is open.
    EXPECT_EQ(world.platform.fakeHotkeys().press(19, 0x300), 1);
    advance(0);
    overlayUnderTheAlert = delegate->selectionOverlay() != nullptr;
  };
  delegate->request(CaptureKind::ocr);
  confirm(kRegion);
  advance(0.3);
  ASSERT_EQ(dialogs.messages(), QStringList{"Text Copied"});
  EXPECT_FALSE(overlayUnderTheAlert);
  advance(0);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::selecting);
  EXPECT_EQ(delegate->currentKind(), CaptureKind::region);
  ASSERT_NE(delegate->selectionOverlay(), nullptr);
  EXPECT_TRUE(delegate->selectionOverlay()->view()->isVisible());
}

TEST_F(FlowTest, EscapeCancelsTheGIFCountdown) {
  enter(CapturePhase::recording);
  ASSERT_NE(delegate->countdownOverlay(), nullptr);
  EXPECT_EQ(world.platform.fakeHotkeys().press(53, 0), 1);
  advance(0);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::idle);
  EXPECT_EQ(delegate->countdownOverlay(), nullptr);
  EXPECT_FALSE(escapeRegistered());
  advance(4);  // past the countdown: nothing records
  EXPECT_EQ(delegate->gifRecorder(), nullptr);
  EXPECT_EQ(delegate->recordingOverlay(), nullptr);
  EXPECT_TRUE(dialogs.alerts.empty());
}

TEST_F(FlowTest, EscapeClosesThePanelTheResultTheGuideAndPreferences) {
  // The quick access panel never takes the keyboard: Escape is taken while it shows.
  core::Settings::shared().setLastSelectionRegion(kRegion);
  delegate->request(CaptureKind::repeat);
  advance(0.3);
  ASSERT_NE(delegate->quickAccessPanel(), nullptr);
  EXPECT_TRUE(escapeRegistered());
  EXPECT_EQ(world.platform.fakeHotkeys().press(53, 0), 1);
  advance(0);
  EXPECT_EQ(delegate->quickAccessPanel(), nullptr);
  EXPECT_FALSE(escapeRegistered());
  // Left standing after the pointer moved away, the panel gives Escape back, and takes it again
  // when the pointer returns.
  delegate->request(CaptureKind::repeat);
  advance(0.3);
  editor::QuickAccessPanel* panel = delegate->quickAccessPanel();
  ASSERT_NE(panel, nullptr);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(panel, &leave);
  EXPECT_FALSE(escapeRegistered());
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(panel, &enter);
  EXPECT_TRUE(escapeRegistered());
  panel->onDismiss();
  EXPECT_FALSE(escapeRegistered());

  delegate->showResultWindow();
  ASSERT_NE(delegate->resultWindow(), nullptr);
  pressEscape(delegate->resultWindow());
  EXPECT_FALSE(delegate->resultWindow()->isVisible());

  delegate->showGuideMenu();
  ASSERT_NE(delegate->guideWindow(), nullptr);
  pressEscape(delegate->guideWindow());
  advance(0);
  EXPECT_EQ(delegate->guideWindow(), nullptr);

  delegate->showPreferences();
  hotkeys::PreferencesWindow* preferences = delegate->preferencesWindow();
  ASSERT_NE(preferences, nullptr);
  pressEscape(preferences);
  EXPECT_FALSE(preferences->isVisible());
}

TEST_F(FlowTest, EveryWindowOpensAgainAfterItWasClosed) {
  // Preferences closed as the title bar's × does; the menu and a forwarded command bring it back.
  delegate->showPreferences();
  ASSERT_NE(delegate->preferencesWindow(), nullptr);
  delegate->preferencesWindow()->close();
  advance(0);
  delegate->showPreferences();
  ASSERT_NE(delegate->preferencesWindow(), nullptr);
  EXPECT_TRUE(delegate->preferencesWindow()->isVisible());
  delegate->preferencesWindow()->close();
  advance(0);
  delegate->handleCommand(AppCommand::preferences);
  ASSERT_NE(delegate->preferencesWindow(), nullptr);
  EXPECT_TRUE(delegate->preferencesWindow()->isVisible());

  delegate->showGuideMenu();
  ASSERT_NE(delegate->guideWindow(), nullptr);
  delegate->guideWindow()->close();
  advance(0);
  delegate->handleCommand(AppCommand::guide);
  ASSERT_NE(delegate->guideWindow(), nullptr);
  EXPECT_TRUE(delegate->guideWindow()->isVisible());

  delegate->showAbout();
  delegate->aboutWindow()->close();
  advance(0);
  delegate->showAbout();
  ASSERT_NE(delegate->aboutWindow(), nullptr);
  EXPECT_TRUE(delegate->aboutWindow()->isVisible());

  core::Settings::shared().setLastSelectionRegion(kRegion);
  delegate->request(CaptureKind::repeat);
  advance(0.3);
  delegate->quickAccessPanel()->onEdit();
  delegate->resultWindow()->close();
  advance(0);
  delegate->openHistoryItem(0);
  ASSERT_NE(delegate->resultWindow(), nullptr);
  EXPECT_TRUE(delegate->resultWindow()->isVisible());
}

TEST_F(FlowTest, ShortcutTextsComeFromTheCurrentBindings) {
  const auto shown = [&](int tag) {
    return delegate->menuItem(tag)->shortcut().toString(QKeySequence::PortableText).toStdString();
  };
  // Nothing binds GIF recording, so its item names no key.
  EXPECT_EQ(shown(MenuTag::gifRecord), "");
  delegate->showPreferences();
  hotkeys::PreferencesWindow* preferences = delegate->preferencesWindow();
  hotkeys::GlobalHotkeyManager::saveConfig(hotkeys::HotkeySlot::ocr, {40, 0x900});
  preferences->onHotkeyChanged(hotkeys::HotkeySlot::ocr, {40, 0x900});
  EXPECT_EQ(shown(MenuTag::ocr), "Ctrl+Alt+K");
  preferences->resetAll();
  EXPECT_EQ(shown(MenuTag::ocr), "Ctrl+Shift+3");
  // Changed behind the menu's back (another instance of the settings): the menu reads it when it opens.
  hotkeys::GlobalHotkeyManager::saveConfig(hotkeys::HotkeySlot::windowCapture, {40, 0x900});
  emit delegate->statusMenu()->aboutToShow();
  EXPECT_EQ(shown(MenuTag::windowCapture), "Ctrl+Alt+K");
}

TEST_F(FlowTest, ThePreviewNamesTheScrollingKeyAndThatKeyStops) {
  hotkeys::GlobalHotkeyManager::saveConfig(hotkeys::HotkeySlot::scrolling, {40, 0x900});
  delegate->hotkeyManager().reregisterAll();
  auto& hotkeys = world.platform.fakeHotkeys();
  EXPECT_EQ(hotkeys.press(40, 0x900), 1);
  advance(0);
  confirm(kRegion);
  ASSERT_NE(delegate->previewWindow(), nullptr);
  EXPECT_TRUE(delegate->previewWindow()->labelText().endsWith("Ctrl+Alt+K to stop"))
      << delegate->previewWindow()->labelText().toStdString();
  EXPECT_FALSE(delegate->previewWindow()->labelText().contains(QStringLiteral("⌘")));
  advance(1);
  // The region key does not stop a scrolling capture; the key the preview names does.
  EXPECT_EQ(hotkeys.press(19, 0x300), 1);
  advance(0);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::capturing);
  EXPECT_EQ(hotkeys.press(40, 0x900), 1);
  advance(0);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::idle);
  EXPECT_FALSE(delegate->captureSession().isCapturing());
}

TEST_F(FlowTest, EachSelectionSaysWhatItsFlowDoes) {
  struct Case {
    CaptureKind kind;
    const char* hint;
    const char* confirmTitle;
    bool quickCopy;
    bool autoScroll;
  };
  const Case cases[] = {
      {CaptureKind::scrolling, "Drag to select the scrollable content area", "📷 Start Capture", true, true},
      {CaptureKind::region, "Drag to select the area to capture", "📷 Capture", true, false},
      {CaptureKind::ocr, "Drag to select the text to recognize", "🔤 Recognize Text", false, false},
      {CaptureKind::gif, "Drag to select the area to record as GIF", "⏺ Record GIF", false, false},
  };
  for (const Case& c : cases) {
    advance(1);
    delegate->request(c.kind);
    ASSERT_NE(delegate->selectionOverlay(), nullptr) << captureKindName(c.kind);
    const overlays::SelectionView* view = delegate->selectionOverlay()->view();
    EXPECT_EQ(view->prompt.hint, c.hint);
    EXPECT_EQ(view->prompt.confirmTitle, c.confirmTitle);
    EXPECT_EQ(view->prompt.offersQuickCopy, c.quickCopy) << captureKindName(c.kind);
    EXPECT_EQ(view->prompt.offersAutoScroll, c.autoScroll) << captureKindName(c.kind);
    if (c.kind != CaptureKind::scrolling) {
      EXPECT_FALSE(view->prompt.sub.contains("scrollable")) << captureKindName(c.kind);
      EXPECT_FALSE(view->prompt.adjustingKeys.contains("Toggle")) << captureKindName(c.kind);
    }
    delegate->handleEscape();
  }
  // The A key switches auto-scroll only where the overlay offers it.
  delegate->request(CaptureKind::region);
  overlays::SelectionView* view = delegate->selectionOverlay()->view();
  const auto mouse = [view](QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
    QMouseEvent event(type, p, view->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &event);
  };
  mouse(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton);
  mouse(QEvent::MouseMove, QPointF(400, 400), Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, QPointF(400, 400), Qt::NoButton);
  ASSERT_EQ(view->mode(), overlays::Mode::adjusting);
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  QApplication::sendEvent(view, &a);
  EXPECT_FALSE(view->autoScrollEnabled);
  EXPECT_FALSE(delegate->captureSession().autoScroll);
}

TEST_F(FlowTest, EveryResultGoesToTheHistoryAndCancellingTheSaveKeepsIt) {
  delegate->request(CaptureKind::region);
  confirm(kRegion);
  advance(0.3);
  ASSERT_NE(delegate->quickAccessPanel(), nullptr);
  advance(0.1);
  EXPECT_EQ(history::CaptureHistory::shared().count(), 1);

  // Save, then Cancel in the save panel: the panel and its image stay.
  dialogs.imageTarget.reset();
  delegate->quickAccessPanel()->onSave();
  EXPECT_EQ(dialogs.saveImageQuestions, 1);
  ASSERT_NE(delegate->quickAccessPanel(), nullptr);
  EXPECT_TRUE(delegate->quickAccessPanel()->isVisible());
  const QString path = folder.filePath(QStringLiteral("kept.png"));
  dialogs.imageTarget = std::pair{path, core::ImageFormat::png};
  delegate->quickAccessPanel()->onSave();
  EXPECT_EQ(delegate->quickAccessPanel(), nullptr);
  EXPECT_EQ(QImage(path).size(), kRegion.size().toSize());

  // A window capture too; editing it later does not record it twice.
  delegate->request(CaptureKind::window);
  delegate->windowPickerOverlay()->onWindowSelected(windowId);
  advance(0.3);
  ASSERT_NE(delegate->quickAccessPanel(), nullptr);
  delegate->quickAccessPanel()->onEdit();
  advance(0.1);
  EXPECT_EQ(history::CaptureHistory::shared().count(), 2);
}

}  // namespace
}  // namespace rollagram::app
