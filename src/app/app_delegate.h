#pragma once

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>

#include "app/app_commands.h"
#include "app/capture_state.h"
#include "app/permission_manager.h"
#include "app/user_dialogs.h"
#include "capture/capture_session.h"
#include "capture/screen_capture_service.h"
#include "capture/scroll_injector.h"
#include "capture/single_shot_capture.h"
#include "core/scheduler.h"
#include "editor/annotation_editor.h"
#include "hotkeys/preferences_window.h"
#include "platform/platform.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace rollagram::overlays {
class SelectionOverlay;
class WindowPickerOverlay;
class PreviewWindow;
class CountdownOverlay;
class RecordingOverlay;
}  // namespace rollagram::overlays
namespace rollagram::editor {
class QuickAccessPanel;
class ResultWindow;
}  // namespace rollagram::editor
namespace rollagram::hotkeys {
class GlobalHotkeyManager;
}  // namespace rollagram::hotkeys
namespace rollagram::gif {
class GIFRecorder;
}

namespace rollagram::app {

class GuideWindow;
class AboutWindow;

// Status-menu tags.
namespace MenuTag {
inline constexpr int capture = 100;
inline constexpr int singleCapture = 101;
inline constexpr int ocr = 102;
inline constexpr int repeatLastCapture = 103;
inline constexpr int windowCapture = 104;
inline constexpr int gifRecord = 105;
inline constexpr int engineVision = 150;
inline constexpr int engineOCRSpace = 151;
inline constexpr int autoScroll = 200;
inline constexpr int ocrRemoveLinebreaks = 201;
inline constexpr int captureFromTop = 202;
inline constexpr int launchAtLogin = 203;
inline constexpr int permissionWarning = 300;
}  // namespace MenuTag

// How long a one-image capture waits after taking the selection overlay off the screen: an X
// screen grab cannot leave our windows out, and the windows below need a moment to repaint.
inline constexpr double kOverlayGoneSeconds = 0.2;

// A rectangle as the log lines write it: "{{x, y}, {width, height}}".
QString rectDescription(const QRectF& rect);

// The application: owns the long-lived services, the status menu, and the state machine that
// takes every capture from its trigger (hotkey, menu, link, forwarded command) to its result.
// Everything runs on the main thread; callbacks of other components hold it weakly.
class AppDelegate : public QObject {
  Q_OBJECT
 public:
  AppDelegate(platform::Platform& platform, core::Scheduler& scheduler, UserDialogs& dialogs,
              QObject* parent = nullptr);
  ~AppDelegate() override;

  // Start-up and termination.
  void applicationDidFinishLaunching();
  void applicationWillTerminate();
  // A forwarded command or a link.
  void handleCommand(AppCommand command);
  void openURLs(const QStringList& urls);

  // Capture entry points.
  void toggleCapture();
  void toggleSingleCapture();
  void startOCRCapture();
  void repeatLastCapture();
  void toggleWindowCapture();
  void menuGIFRecord();
  void handleEscape();

  // Status-menu actions.
  void switchOCREngine(int tag);
  void toggleAutoScroll();
  void toggleOCRRemoveLinebreaks();
  void toggleCaptureFromTop();
  void toggleLaunchAtLogin();
  void showPreferences();
  void showGuideMenu();
  void showAbout();
  void closeAbout();
  void quit();
  void openOptionalPermSettings();
  void menuNeedsUpdate();
  // Opens the status menu at the pointer (the tray's click, or `rollagram` run again).
  void popUpStatusMenu();

  // Guide window.
  void showGuide(bool atStartup);
  void closeGuide();
  void dontShowChanged(bool checked);

  // Permissions.
  void refreshPermissionWarning();
  void checkAutoScrollPermission();

  // Results.
  void showResultWindow();
  void closeResultWindow();
  void showQuickAccessPanel(const QImage& image, QPointF point);
  // Capture history submenu.
  void rebuildHistoryMenu();
  void openHistoryItem(int index);
  void clearHistory();
  void saveImage(const QImage& image);

  // What a test or the program looks at.
  CaptureState captureState() const { return captureState_; }
  bool isSingleCaptureMode() const { return isSingleCaptureMode_; }
  bool isOCRMode() const { return isOCRMode_; }
  bool isGIFMode() const { return isGIFMode_; }
  bool isCaptureFromTopMode() const { return isCaptureFromTopMode_; }
  capture::CaptureSession& captureSession() { return *captureSession_; }
  hotkeys::GlobalHotkeyManager& hotkeyManager() { return *hotkeyManager_; }
  overlays::SelectionOverlay* selectionOverlay() const { return selectionOverlay_.get(); }
  overlays::WindowPickerOverlay* windowPickerOverlay() const { return windowPickerOverlay_.get(); }
  overlays::PreviewWindow* previewWindow() const { return previewWindow_.get(); }
  editor::QuickAccessPanel* quickAccessPanel() const;
  editor::ResultWindow* resultWindow() const;
  gif::GIFRecorder* gifRecorder() const { return gifRecorder_.get(); }
  overlays::RecordingOverlay* recordingOverlay() const { return recordingOverlay_.get(); }
  QWidget* guideWindow() const;
  QWidget* aboutWindow() const;
  hotkeys::PreferencesWindow* preferencesWindow() const { return preferencesWindow_.data(); }
  QMenu* statusMenu() const { return menu_.get(); }
  QAction* menuItem(int tag) const;
  QSystemTrayIcon* trayIcon() const { return trayIcon_; }
  bool axAutoScrollWarned() const { return axAutoScrollWarned_; }

  // Where the quit action leads (the program: leave the event loop).
  std::function<void()> onQuit;
  // Recognizes an image with the chosen engine; the completion runs once on the main thread
  // with the text, or nothing on failure.
  using Recognizer = std::function<void(const QImage&, std::function<void(std::optional<QString>)>)>;
  Recognizer recognizeOnDevice;
  Recognizer recognizeOnline;
  // What the preferences window changes outside the settings (autostart, the keyring). Filled
  // with the real services; tests replace them.
  hotkeys::PreferencesServices preferencesServices;
  // The autostart entry; tests point it at a temporary folder.
  QString autostartFolder;

 private:
  // coordinator.cpp
  void setState(CaptureState state);
  bool startCheck();
  void registerEscapeHotKey();
  void releaseEscapeHotKey();
  void updateCaptureMenuItem();
  void closeSelectionOverlay();
  void clearModeFlags();
  // Selection closed, flags cleared, idle, Escape released.
  void cancelSelection();
  // A scrolling capture is being stopped: state, menu title, Escape released.
  void beginStopping();
  std::optional<platform::DisplayInfo> screenUnderMouse();
  void beginSelection();
  void handleSelection(std::optional<QRectF> rect);
  void autoScrollSwitched();
  void setOverlayMousePassthrough(bool flag);
  void startScrollingCapture(QRectF rect);
  void startSession(QRectF rect);
  void performStop();
  void handleCaptureComplete();
  void closePreviewWindow();
  void afterOverlayGone(std::function<void()> work);
  void captureSingleRegion(QRectF rect);
  void grabSingleRegion(QRectF rect);
  void grabForOCR(QRectF rect);
  void quickCopy(QRectF rect);
  void runOCRCapture(QRectF rect);
  void windowSelected(platform::WindowId id);
  void windowPickerCancelled();
  void setOneImageResult(const QImage& image);
  QPointF mouseLocation();
  // gif_flow.cpp
  void startGIFRecording(QRectF rect);
  void beginGIFCapture();
  void stopGIFRecording();
  void finishGIFRecording(std::optional<QString> location);
  // status_menu.cpp
  void buildStatusMenu();
  QAction* addMenuItem(QMenu* menu, const QString& title, int tag, const QString& icon, std::function<void()> action);
  void setItemState(int tag, bool on);
  void refreshLaunchAtLoginItem();
  void showOCRResultAlert(bool found);
  void showAlert(AlertStyle style, const QString& message, const QString& informativeText);

  std::weak_ptr<bool> alive() const { return alive_; }

  platform::Platform& platform_;
  core::Scheduler& scheduler_;
  UserDialogs& dialogs_;
  PermissionManager permissions_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  CaptureState captureState_ = CaptureState::idle;
  double lastHotkeyTime_ = -1e9;
  std::unique_ptr<capture::ScreenCaptureService> captureService_;
  std::shared_ptr<capture::CaptureSession> captureSession_;
  std::unique_ptr<capture::SingleShotCapture> singleShot_;
  std::unique_ptr<capture::ScrollInjector> topInjector_;
  std::unique_ptr<overlays::SelectionOverlay> selectionOverlay_;
  std::unique_ptr<overlays::WindowPickerOverlay> windowPickerOverlay_;
  std::unique_ptr<overlays::PreviewWindow> previewWindow_;
  QPointer<editor::QuickAccessPanel> quickAccessPanel_;
  bool isSingleCaptureMode_ = false;
  bool isOCRMode_ = false;
  bool isGIFMode_ = false;
  bool isCaptureFromTopMode_ = false;
  bool axAutoScrollWarned_ = false;
  std::unique_ptr<hotkeys::GlobalHotkeyManager> hotkeyManager_;

  // GIF recording.
  QRectF gifRegion_;
  std::unique_ptr<gif::GIFRecorder> gifRecorder_;
  std::unique_ptr<overlays::CountdownOverlay> countdownOverlay_;
  std::unique_ptr<overlays::RecordingOverlay> recordingOverlay_;
  core::TimerHandle gifTimer_;

  // Result editor.
  editor::AnnotationEditor editor_;
  QPointer<editor::ResultWindow> resultWindow_;

  // Status menu and windows.
  std::unique_ptr<QMenu> menu_;
  QSystemTrayIcon* trayIcon_ = nullptr;
  QPointer<QWidget> guideWindow_;
  QPointer<QWidget> aboutWindow_;
  QPointer<hotkeys::PreferencesWindow> preferencesWindow_;
  QPointer<QMenu> historyMenu_;
};

}  // namespace rollagram::app
