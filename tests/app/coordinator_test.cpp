// The capture state machine on the fake desktop: every entry point in every state, the debounce,
// Escape, the flows to their results, and failures recorded as alerts.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QToolButton>

#include "app/coordinator_fixture.h"
#include "editor/quick_access_panel.h"
#include "editor/result_window.h"
#include "gif/gif_recorder.h"
#include "hotkeys/global_hotkey_manager.h"
#include "overlays/preview_window.h"
#include "overlays/recording_overlay.h"
#include "overlays/selection_overlay.h"
#include "overlays/selection_view.h"
#include "overlays/window_picker_overlay.h"
#include "overlays/window_picker_view.h"
#include "platform/fake/fake_platform.h"
#include "support/text_language.h"

namespace rollagram::app {
namespace {

TEST_F(CoordinatorTest, ToggleCaptureIsDebouncedAndWalksTheStates) {
  EXPECT_EQ(captureItemTitle(), "Start Scrolling Capture");
  delegate->request(CaptureKind::scrolling);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::selecting);
  EXPECT_EQ(captureItemTitle(), "Cancel Selection");
  EXPECT_TRUE(escapeRegistered());
  EXPECT_TRUE(logged("[rollagram] toggleCapture called, state=idle"));
  EXPECT_TRUE(logged("[rollagram] toggleCapture: state=idle"));

  advance(0.5);  // exactly 0.5 s later: ignored, not even the state switch runs
  delegate->request(CaptureKind::scrolling);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::selecting);
  EXPECT_FALSE(logged("[rollagram] toggleCapture: state=selecting"));
  EXPECT_TRUE(logged("[rollagram] toggleCapture called, state=selecting"));

  advance(0.01);  // more than 0.5 s after the last accepted call
  delegate->request(CaptureKind::scrolling);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::idle);
  EXPECT_EQ(delegate->selectionOverlay(), nullptr);
  EXPECT_FALSE(escapeRegistered());
  EXPECT_EQ(captureItemTitle(), "Start Scrolling Capture");

  // The debounce is only the toggle's: the region entry point right after opens at once.
  delegate->request(CaptureKind::region);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::selecting);
  EXPECT_TRUE((delegate->currentKind() == CaptureKind::region));
}

TEST_F(CoordinatorTest, EscapeInEveryState) {
  // Idle without a picker: nothing (and Escape is not even registered).
  delegate->handleEscape();
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::idle);
  EXPECT_FALSE(escapeRegistered());

  // Selecting: back to idle, flags cleared; a cancelled OCR selection leaves a plain scrolling capture next.
  delegate->request(CaptureKind::ocr);
  EXPECT_TRUE((delegate->currentKind() == CaptureKind::ocr));
  delegate->handleEscape();
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::idle);
  EXPECT_FALSE((delegate->currentKind() == CaptureKind::ocr) || (delegate->currentKind() == CaptureKind::region) ||
               (delegate->currentKind() == CaptureKind::gif));
  EXPECT_FALSE(escapeRegistered());
  delegate->request(CaptureKind::scrolling);
  confirm(kRegion);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::capturing);
  EXPECT_EQ(captureItemTitle(), "Stop Capture");
  EXPECT_NE(delegate->previewWindow(), nullptr);

  // Capturing: stopping now, the stop itself 0.3 s later; a second Escape does nothing.
  delegate->handleEscape();
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::stopping);
  EXPECT_EQ(captureItemTitle(), "Stitching…");
  EXPECT_FALSE(escapeRegistered());
  delegate->handleEscape();
  advance(0.29);
  EXPECT_TRUE(delegate->captureSession().isCapturing());
  advance(0.02);
  EXPECT_FALSE(delegate->captureSession().isCapturing());
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::idle);

  // Picking: the picker is cancelled.
  advance(2);
  dialogs.alerts.clear();
  delegate->request(CaptureKind::window);
  ASSERT_NE(delegate->windowPickerOverlay(), nullptr);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::picking);
  EXPECT_TRUE(escapeRegistered());
  delegate->handleEscape();
  EXPECT_EQ(delegate->windowPickerOverlay(), nullptr);
  EXPECT_FALSE(escapeRegistered());

  // Recording, during the countdown: the scrolling hotkey has no recorder to stop; Escape cancels.
  enter(CapturePhase::recording);
  delegate->request(CaptureKind::scrolling);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::recording);
  delegate->handleEscape();
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::idle);
  advance(4);
  EXPECT_EQ(delegate->gifRecorder(), nullptr);
}

TEST_F(CoordinatorTest, ScrollingHotkeyTypedIntoTheSelectionCancelsIt) {
  delegate->request(CaptureKind::scrolling);
  advance(0.6);
  ASSERT_EQ(delegate->capturePhase(), CapturePhase::selecting);
  // The overlay has the keyboard: Ctrl+Shift+1 reaches it as a key event (Shift makes it "!").
  QKeyEvent other(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  QApplication::sendEvent(delegate->selectionOverlay()->view(), &other);
  advance(0);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::selecting);
  QKeyEvent hotkey(QEvent::KeyPress, Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier);
  QApplication::sendEvent(delegate->selectionOverlay()->view(), &hotkey);
  advance(0);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::idle);
  EXPECT_EQ(delegate->selectionOverlay(), nullptr);
}

TEST_F(CoordinatorTest, EscapeHotkeyReachesTheCoordinatorOnlyWhileRegistered) {
  auto& hotkeys = world.platform.fakeHotkeys();
  EXPECT_EQ(hotkeys.press(53, 0), 0);  // not registered while idle
  // The region hotkey (built-in Ctrl+Shift+2) opens the selection, Escape closes it.
  EXPECT_EQ(hotkeys.press(19, 0x300), 1);
  advance(0);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::selecting);
  EXPECT_EQ(hotkeys.press(53, 0), 1);
  advance(0);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::idle);
  EXPECT_EQ(delegate->selectionOverlay(), nullptr);
  EXPECT_EQ(hotkeys.press(53, 0), 0);
}

TEST_F(CoordinatorTest, ScrollingCaptureStopsStitchesAndOpensTheResult) {
  const ::rollagram::test::ScopedTextLanguage chinese({"zh_CN"});
  delegate->request(CaptureKind::scrolling);
  confirm(kRegion);
  EXPECT_TRUE(logged("[rollagram] selected region: {{200, 380}, {640, 600}}"));
  EXPECT_EQ(*core::Settings::shared().lastSelectionRegion(), kRegion);
  advance(0.5);
  for (int i = 0; i < 6; ++i) {
    world.desktop.userWheel(QPoint(500, 400), -150);
    advance(0.6);
  }
  advance(1.0);
  delegate->request(CaptureKind::scrolling);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::idle);
  EXPECT_EQ(delegate->selectionOverlay(), nullptr);
  ASSERT_TRUE(delegate->captureSession().lastResult());
  const int frames = delegate->captureSession().lastResult()->inputFrameCount;
  EXPECT_GE(frames, 2);
  EXPECT_TRUE(logged(core::format("[rollagram] performStop: needsStitch=Y frameCount=%d", frames)));
  EXPECT_EQ(delegate->previewWindow()->labelText(), "⏳ 拼接中…");
  for (int i = 0; i < 100 && !delegate->resultWindow(); ++i) advance(0.05);
  ASSERT_NE(delegate->resultWindow(), nullptr);
  EXPECT_TRUE(logged("[rollagram] onStitchComplete fired"));
  EXPECT_EQ(delegate->previewWindow(), nullptr);
  const QImage result = delegate->captureSession().lastResult()->image;
  EXPECT_EQ(result.width(), 640);
  EXPECT_GT(result.height(), 600 + 5 * 100);
  // Rows of the joined image follow the document without a gap or a repeat.
  for (int y = 0; y < result.height(); y += 37) EXPECT_EQ(rowAt(result, 320, y), y) << y;
  EXPECT_TRUE(dialogs.alerts.empty());
}

TEST_F(CoordinatorTest, StopWithOneFrameShowsItWithoutStitchingAndWithNoneAlerts) {
  delegate->request(CaptureKind::scrolling);
  confirm(kRegion);
  advance(1.0);  // the first frame only
  delegate->request(CaptureKind::scrolling);
  ASSERT_TRUE(delegate->captureSession().lastResult());
  EXPECT_EQ(delegate->captureSession().lastResult()->inputFrameCount, 1);
  EXPECT_TRUE(logged("[rollagram] performStop: needsStitch=N frameCount=1"));
  advance(0.49);
  EXPECT_EQ(delegate->resultWindow(), nullptr);
  advance(0.02);
  EXPECT_NE(delegate->resultWindow(), nullptr);

  // No frame at all (the stream delivers nothing while the desktop is paused): the alert, not the
  // previous capture's image again.
  advance(1);
  world.desktop.setStreamsPaused(true);
  QPointer<editor::ResultWindow> previous = delegate->resultWindow();
  delegate->request(CaptureKind::scrolling);
  confirm(kRegion);
  advance(0.6);
  delegate->request(CaptureKind::scrolling);
  EXPECT_EQ(delegate->previewWindow(), nullptr);
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0].message, "No frames captured");
  EXPECT_EQ(dialogs.alerts[0].informativeText, "Please check that rollagram can read this display.");
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::idle);
  advance(1);
  EXPECT_EQ(delegate->resultWindow(), previous.data());
}

TEST_F(CoordinatorTest, FailedStartAlertsAndTheNextCaptureStillStarts) {
  world.desktop.setNextStreamStartError(platform::PlatformError{platform::PlatformError::Kind::failed,
                                                                QStringLiteral("test"), 7, QStringLiteral("boom")});
  delegate->request(CaptureKind::scrolling);
  confirm(kRegion);
  advance(0);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::idle);
  EXPECT_EQ(delegate->selectionOverlay(), nullptr);
  EXPECT_EQ(delegate->previewWindow(), nullptr);
  EXPECT_FALSE(escapeRegistered());
  EXPECT_TRUE(logged("[rollagram] Capture start failed: boom"));
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0].style, AlertStyle::critical);
  EXPECT_EQ(dialogs.alerts[0].message, "Capture failed to start");
  EXPECT_EQ(dialogs.alerts[0].informativeText, "boom\n\nPlease check that rollagram can read this display.");

  advance(1);
  delegate->request(CaptureKind::scrolling);
  confirm(kRegion);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::capturing);
  EXPECT_TRUE(delegate->captureSession().isCapturing());
}

TEST_F(CoordinatorTest, StreamFailingMidCaptureKeepsTheFramesAsTheResult) {
  delegate->request(CaptureKind::scrolling);
  confirm(kRegion);
  advance(0.5);
  for (int i = 0; i < 4; ++i) {
    world.desktop.userWheel(QPoint(500, 400), -150);
    advance(0.6);
  }
  const auto kept = delegate->captureSession().capturedFrames().size();
  ASSERT_GE(kept, 2u);
  world.desktop.failRunningStreams(platform::PlatformError{platform::PlatformError::Kind::connectionLost,
                                                           QStringLiteral("x11"), -9,
                                                           QStringLiteral("X display connection lost")});
  for (int i = 0; i < 100 && !delegate->resultWindow(); ++i) advance(0.05);
  EXPECT_TRUE(logged("[rollagram] capture error: X display connection lost"));
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::idle);
  ASSERT_NE(delegate->resultWindow(), nullptr);
  const auto& result = delegate->captureSession().lastResult();
  ASSERT_TRUE(result);
  EXPECT_EQ(size_t(result->inputFrameCount), kept);
  for (int y = 0; y < result->image.height(); y += 41) EXPECT_EQ(rowAt(result->image, 320, y), y) << y;
}

TEST_F(CoordinatorTest, AutoEndedCaptureOpensTheResult) {
  delegate->toggleAutoScroll();
  delegate->request(CaptureKind::scrolling);
  confirm(kRegion);
  for (int i = 0; i < 2000 && !delegate->resultWindow(); ++i) advance(0.05);
  ASSERT_NE(delegate->resultWindow(), nullptr);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::idle);
  EXPECT_TRUE(logged("[rollagram] onStitchComplete fired (auto-stop)"));
  const QImage result = delegate->captureSession().lastResult()->image;
  EXPECT_EQ(result.height(), 3000);
  for (int y = 0; y < result.height(); y += 53) EXPECT_EQ(rowAt(result, 320, y), y) << y;
}

TEST_F(CoordinatorTest, CaptureFromTopStartsTheSessionAfterTheScrollToTop) {
  world.desktop.setScrollOffset(windowId, 900);
  delegate->toggleCaptureFromTop();
  EXPECT_TRUE(delegate->isCaptureFromTopMode());
  delegate->request(CaptureKind::scrolling);
  confirm(kRegion);
  EXPECT_FALSE(delegate->captureSession().isCapturing());
  advance(1.05);
  EXPECT_FALSE(delegate->captureSession().isCapturing());
  advance(0.3);
  EXPECT_TRUE(delegate->captureSession().isCapturing());
  EXPECT_EQ(world.desktop.scrollOffset(windowId), 0);
}

TEST_F(CoordinatorTest, RegionScreenshotGoesToTheQuickAccessPanelAndItsButtons) {
  delegate->request(CaptureKind::region);
  EXPECT_TRUE(logged("[rollagram] toggleSingleCapture: state=idle"));
  const int grabsBefore = world.desktop.grabCount();
  confirm(kRegion);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::idle);
  // The overlay leaves the screen before the grab, so it is never in the picture.
  ASSERT_NE(delegate->selectionOverlay(), nullptr);
  EXPECT_FALSE(delegate->selectionOverlay()->view()->isVisible());
  EXPECT_EQ(world.desktop.grabCount(), grabsBefore);
  advance(0.3);
  ASSERT_NE(delegate->quickAccessPanel(), nullptr);
  EXPECT_EQ(delegate->selectionOverlay(), nullptr);
  EXPECT_TRUE(escapeRegistered());  // for the panel, which Escape dismisses
  const QImage image = delegate->quickAccessPanel()->capturedImage();
  EXPECT_EQ(image.size(), QSize(640, 600));
  EXPECT_EQ(rowAt(image, 320, 10), 10);
  EXPECT_EQ(delegate->captureSession().lastResult()->inputFrameCount, 1);

  // Copy: PNG on the clipboard, the panel goes.
  delegate->quickAccessPanel()->onCopy();
  EXPECT_EQ(delegate->quickAccessPanel(), nullptr);
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_TRUE(mime->hasFormat("image/png"));

  // Edit opens the result window with the image; Save asks where and closes the window.
  advance(1);
  delegate->request(CaptureKind::repeat);
  advance(0.3);
  ASSERT_NE(delegate->quickAccessPanel(), nullptr);
  delegate->quickAccessPanel()->onEdit();
  ASSERT_NE(delegate->resultWindow(), nullptr);
  EXPECT_TRUE(delegate->resultWindow()->isVisible());
  const QString path = folder.filePath(QStringLiteral("shot.png"));
  dialogs.imageTarget = std::pair{path, core::ImageFormat::png};
  delegate->saveImage(image);
  EXPECT_TRUE(QImage(path).size() == QSize(640, 600));
  EXPECT_FALSE(delegate->resultWindow()->isVisible());
}

TEST_F(CoordinatorTest, ResultsGoToTheHistoryAndReopenFromItsMenu) {
  core::Settings::shared().setLastSelectionRegion(kRegion);
  delegate->request(CaptureKind::repeat);
  advance(0.3);
  ASSERT_NE(delegate->quickAccessPanel(), nullptr);
  delegate->quickAccessPanel()->onEdit();
  advance(0.1);
  ASSERT_EQ(history::CaptureHistory::shared().count(), 1);
  QMenu* submenu = delegate->statusMenu()->actions()[12]->menu();
  ASSERT_NE(submenu, nullptr);
  QAction* entry = submenu->actions().first();
  EXPECT_TRUE(entry->text().startsWith("Region · 640×600 · ")) << entry->text().toStdString();

  // Reopening shows the entry's image and records it again.
  delegate->captureSession().setLastResult(
      stitch::StitchResult{QImage(5, 5, QImage::Format_ARGB32_Premultiplied), 0, 1});
  entry->trigger();
  advance(0.1);
  ASSERT_NE(delegate->resultWindow(), nullptr);
  EXPECT_EQ(delegate->captureSession().lastResult()->image.size(), QSize(640, 600));
  EXPECT_EQ(history::CaptureHistory::shared().count(), 2);
  delegate->clearHistory();
  EXPECT_EQ(history::CaptureHistory::shared().count(), 0);
}

TEST_F(CoordinatorTest, RepeatNeedsACompleteStoredRegion) {
  const std::vector<QVariantMap> incomplete = {
      {},
      {{"x", 1}, {"y", 2}, {"w", 30}},
      {{"x", 1}, {"y", 2}, {"w", 30}, {"h", "tall"}},
  };
  for (const auto& dictionary : incomplete) {
    dialogs.alerts.clear();
    core::Settings::shared().setDictionary(core::SettingsKey::lastSelectionRegion, dictionary);
    delegate->request(CaptureKind::repeat);
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].message, "No Previous Selection");
    EXPECT_EQ(dialogs.alerts[0].informativeText, "Capture a region first, then you can repeat it instantly.");
  }
  dialogs.alerts.clear();
  core::Settings::shared().setLastSelectionRegion(kRegion);
  delegate->request(CaptureKind::repeat);
  EXPECT_TRUE(logged("[rollagram] repeat last capture: {{200, 380}, {640, 600}}"));
  EXPECT_EQ(delegate->selectionOverlay(), nullptr);
  EXPECT_FALSE(escapeRegistered());
  advance(0.3);
  ASSERT_NE(delegate->quickAccessPanel(), nullptr);
  EXPECT_TRUE(dialogs.alerts.empty());
}

TEST_F(CoordinatorTest, OneImageCaptureFailuresAreLoggedOnly) {
  world.desktop.setGrabberAvailable(false);
  world.desktop.setStreamsPaused(true);  // the stream fallback never sees a frame either
  delegate->request(CaptureKind::region);
  confirm(kRegion);
  advance(3);
  EXPECT_TRUE(logged("[rollagram] single capture failed"));
  delegate->request(CaptureKind::ocr);
  confirm(kRegion);
  advance(3);
  EXPECT_TRUE(logged("[rollagram] ocr capture failed: {{200, 380}, {640, 600}}"));
  delegate->request(CaptureKind::scrolling);
  delegate->selectionOverlay()->view()->onCopy(kRegion);
  advance(3);
  EXPECT_TRUE(logged("[rollagram] quick copy capture failed: {{200, 380}, {640, 600}}"));
  EXPECT_TRUE(dialogs.alerts.empty());
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::idle);
  EXPECT_EQ(delegate->selectionOverlay(), nullptr);
  EXPECT_FALSE(escapeRegistered());
}

TEST_F(CoordinatorTest, OCRTextGoesToTheClipboardAndTheAlertSaysSo) {
  QImage recognized;
  delegate->recognizeOnDevice = [&](const QImage& image, auto completion) {
    recognized = image;
    world.scheduler.post([completion] { completion(QStringLiteral("line one\nline two")); });
  };
  delegate->recognizeOnline = [&](const QImage&, auto completion) {
    world.scheduler.post([completion] { completion(std::nullopt); });
  };
  delegate->request(CaptureKind::ocr);
  confirm(kRegion);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::idle);
  advance(0.3);
  EXPECT_EQ(recognized.size(), QSize(640, 600));
  EXPECT_EQ(QApplication::clipboard()->text(), "line one\nline two");
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0].message, "Text Copied");

  // The online engine is chosen by the menu; its failure is "No Text Found".
  delegate->switchOCREngine(MenuTag::engineOCRSpace);
  delegate->request(CaptureKind::ocr);
  confirm(kRegion);
  advance(0.3);
  ASSERT_EQ(dialogs.alerts.size(), 2u);
  EXPECT_EQ(dialogs.alerts[1].message, "No Text Found");
  EXPECT_EQ(dialogs.alerts[1].informativeText, "Could not recognize any text in the selected area.");

  // A failure the engine can explain is explained, and the clipboard keeps its text.
  delegate->recognizeOnline = [&](const QImage&, auto completion) {
    world.scheduler.post([completion] {
      completion(ocr::Recognition::failed(QStringLiteral("The service at 127.0.0.1:9 refused the connection.")));
    });
  };
  delegate->request(CaptureKind::ocr);
  confirm(kRegion);
  advance(0.3);
  ASSERT_EQ(dialogs.alerts.size(), 3u);
  EXPECT_EQ(dialogs.alerts[2].message, "Text Recognition Failed");
  EXPECT_EQ(dialogs.alerts[2].informativeText, "The service at 127.0.0.1:9 refused the connection.");
  EXPECT_EQ(QApplication::clipboard()->text(), "line one\nline two");
}

TEST_F(CoordinatorTest, WindowCapturePicksAndShowsThePanel) {
  delegate->request(CaptureKind::window);
  ASSERT_NE(delegate->windowPickerOverlay(), nullptr);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::picking);
  delegate->windowPickerOverlay()->onWindowSelected(windowId);
  advance(0.3);
  EXPECT_EQ(delegate->windowPickerOverlay(), nullptr);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::idle);
  ASSERT_NE(delegate->quickAccessPanel(), nullptr);
  EXPECT_TRUE(escapeRegistered());  // for the panel
  EXPECT_EQ(delegate->quickAccessPanel()->capturedImage().size(), kWindow.size());

  delegate->request(CaptureKind::window);
  delegate->windowPickerOverlay()->onWindowSelected(987654);
  advance(3);
  EXPECT_TRUE(logged("[rollagram] window capture failed for windowID=987654"));
}

TEST_F(CoordinatorTest, GIFRecordingFromSelectionToTheSaveDialog) {
  delegate->request(CaptureKind::gif);
  EXPECT_TRUE((delegate->currentKind() == CaptureKind::gif));
  confirm(kRegion);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::recording);
  EXPECT_EQ(captureItemTitle(), "Stop GIF Recording");
  EXPECT_EQ(delegate->selectionOverlay(), nullptr);
  EXPECT_TRUE(escapeRegistered());
  advance(3.3);  // the countdown
  ASSERT_NE(delegate->gifRecorder(), nullptr);
  ASSERT_NE(delegate->recordingOverlay(), nullptr);
  advance(1.0);
  for (int i = 0; i < 3; ++i) {
    world.desktop.userWheel(QPoint(500, 400), -100);
    advance(0.2);
  }
  const QString copy = folder.filePath(QStringLiteral("saved.gif"));
  dialogs.fileTarget = copy;
  dialogs.answers = {0};  // "Save"
  delegate->request(CaptureKind::scrolling);
  for (int i = 0; i < 100 && delegate->capturePhase() != CapturePhase::idle; ++i) advance(0.05);
  EXPECT_EQ(delegate->capturePhase(), CapturePhase::idle);
  EXPECT_EQ(delegate->gifRecorder(), nullptr);
  EXPECT_EQ(delegate->recordingOverlay(), nullptr);
  EXPECT_FALSE(escapeRegistered());
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  // A GIF of a few kilobytes says so, not "0.0 MB".
  EXPECT_TRUE(QRegularExpression("^GIF created \\([1-9][0-9]* KB\\)$").match(dialogs.alerts[0].message).hasMatch())
      << dialogs.alerts[0].message.toStdString();
  EXPECT_EQ(dialogs.alerts[0].informativeText, "Save it to a file?");
  EXPECT_EQ(dialogs.alerts[0].buttons, (QStringList{"Save", "Copy to Clipboard", "Cancel"}));
  QFile saved(copy);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_TRUE(saved.read(6) == "GIF89a");
  // An ordinary file of the user's, unlike the private temporary one.
  EXPECT_TRUE(saved.permissions() & QFileDevice::ReadOwner);
  EXPECT_NE(saved.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
}

TEST_F(CoordinatorTest, GIFRecordingCopiedToTheClipboardAsGIF) {
  const ::rollagram::test::ScopedTextLanguage chinese({"zh_CN"});
  delegate->request(CaptureKind::gif);
  confirm(kRegion);
  EXPECT_EQ(captureItemTitle(), "停止录制 GIF");
  advance(3.3);
  ASSERT_NE(delegate->gifRecorder(), nullptr);
  advance(0.5);
  world.desktop.userWheel(QPoint(500, 400), -100);
  advance(0.5);
  dialogs.answers = {1};  // "复制到剪贴板"
  ASSERT_NE(delegate->recordingOverlay(), nullptr);
  delegate->recordingOverlay()->stopClicked();
  for (int i = 0; i < 100 && delegate->capturePhase() != CapturePhase::idle; ++i) advance(0.05);
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_TRUE(dialogs.alerts[0].message.startsWith("GIF 已生成（")) << dialogs.alerts[0].message.toStdString();
  EXPECT_EQ(dialogs.alerts[0].buttons, (QStringList{"保存", "复制到剪贴板", "取消"}));
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  ASSERT_TRUE(mime->hasFormat("image/gif"));
  EXPECT_TRUE(mime->data("image/gif").startsWith("GIF89a"));
}

TEST_F(CoordinatorTest, GIFRecordingWithoutFramesFails) {
  const ::rollagram::test::ScopedTextLanguage chinese({"zh_CN"});
  world.desktop.setStreamsPaused(true);
  delegate->request(CaptureKind::gif);
  confirm(kRegion);
  advance(3.3);
  ASSERT_NE(delegate->gifRecorder(), nullptr);
  delegate->handleEscape();
  for (int i = 0; i < 100 && delegate->capturePhase() != CapturePhase::idle; ++i) advance(0.05);
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0].message, "GIF 录制失败");
  EXPECT_EQ(dialogs.alerts[0].informativeText, "未能生成 GIF，请重试。");
}

TEST_F(CoordinatorTest, MissingScreenAccessStopsEveryFlowAtItsStart) {
  world.desktop.setScreenCapturePermitted(false);
  for (CaptureKind kind : registeredKinds()) {
    dialogs.alerts.clear();
    advance(1);
    delegate->request(kind);
    EXPECT_EQ(delegate->capturePhase(), CapturePhase::idle);
    EXPECT_EQ(delegate->selectionOverlay(), nullptr);
    EXPECT_EQ(delegate->windowPickerOverlay(), nullptr);
    EXPECT_FALSE(escapeRegistered());
    ASSERT_GE(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].message, "rollagram requires the following permissions");
    EXPECT_EQ(dialogs.alerts[0].informativeText,
              "• Screen Recording：Capture screen content\n\nYou may need to restart the app after granting "
              "permissions.");
    EXPECT_EQ(dialogs.alerts[0].buttons, (QStringList{"How to Enable", "Later"}));
  }
}

}  // namespace
}  // namespace rollagram::app
