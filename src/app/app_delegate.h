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
#include "app/capture_flow.h"
#include "app/capture_phase.h"
#include "app/capture_request.h"
#include "app/flow_runner.h"
#include "app/permission_manager.h"
#include "app/user_dialogs.h"
#include "capture/capture_session.h"
#include "capture/screen_capture_service.h"
#include "capture/scroll_injector.h"
#include "capture/single_shot_capture.h"
#include "core/scheduler.h"
#include "editor/annotation_editor.h"
#include "hotkeys/preferences_window.h"
#include "ocr/text_delivery.h"
#include "platform/platform.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace rollagram::editor {
class QuickAccessPanel;
class ResultWindow;
}  // namespace rollagram::editor
namespace rollagram::hotkeys {
class GlobalHotkeyManager;
}  // namespace rollagram::hotkeys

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

// The application and its composition root: owns the long-lived services, the status menu, the
// windows, and the flow runner every capture request goes to. Menu items, hotkeys, links and
// forwarded commands only raise requests. Everything runs on the main thread; callbacks of other
// components hold it weakly.
class AppDelegate : public QObject, private FlowHost {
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

  // A capture of `kind`, with the options the menu holds.
  void request(CaptureKind kind);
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
  void showResultWindow() override;
  void closeResultWindow();
  void showQuickAccessPanel(const QImage& image, QPointF point);
  // Capture history submenu.
  void rebuildHistoryMenu();
  void openHistoryItem(int index);
  void clearHistory();
  // The save panel for `image`; true when it was written.
  bool saveImage(const QImage& image);

  // What a test or the program looks at.
  CapturePhase capturePhase() const { return runner_->phase(); }
  // The kind of the flow in a phase other than idle.
  std::optional<CaptureKind> currentKind() const;
  FlowRunner& flows() { return *runner_; }
  bool isCaptureFromTopMode() const { return isCaptureFromTopMode_; }
  capture::CaptureSession& captureSession() { return *captureSession_; }
  hotkeys::GlobalHotkeyManager& hotkeyManager() { return *hotkeyManager_; }
  overlays::SelectionOverlay* selectionOverlay() const;
  overlays::WindowPickerOverlay* windowPickerOverlay() const;
  overlays::PreviewWindow* previewWindow() const;
  overlays::CountdownOverlay* countdownOverlay() const;
  overlays::RecordingOverlay* recordingOverlay() const;
  gif::GIFRecorder* gifRecorder() const;
  editor::QuickAccessPanel* quickAccessPanel() const;
  editor::ResultWindow* resultWindow() const;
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
  // with the text, or nothing (and maybe why) on failure.
  using Recognizer = std::function<void(const QImage&, ocr::RecognitionCompletion)>;
  Recognizer recognizeOnDevice;
  Recognizer recognizeOnline;
  // What the preferences window changes outside the settings (autostart, the keyring). Filled
  // with the real services; tests replace them.
  hotkeys::PreferencesServices preferencesServices;
  // The autostart entry; tests point it at a temporary folder.
  QString autostartFolder;

 private:
  // FlowHost (results.cpp, permission_flow.cpp).
  void showOneImage(const QImage& image, history::CaptureType type) override;
  void showAlert(AlertStyle style, const QString& message, const QString& informativeText) override;
  void recognizeText(const QImage& image) override;
  void autoScrollSwitched(bool on) override;

  bool startCheck();
  void updateCaptureMenuItem();
  void addToHistory(const QImage& image, history::CaptureType type);
  void dismissQuickAccessPanel();
  // `record`: the image goes to the history too (not when it is there already).
  void openResultWindow(bool record);
  // status_menu.cpp
  void buildStatusMenu();
  QAction* addMenuItem(QMenu* menu, const QString& title, int tag, const QString& icon, std::function<void()> action);
  void setItemState(int tag, bool on);
  void refreshLaunchAtLoginItem();
  // The capture items show the keys their hotkeys are bound to now.
  void refreshShortcutTexts();
  void showOCRResultAlert(bool found);

  std::weak_ptr<bool> alive() const { return alive_; }

  platform::Platform& platform_;
  core::Scheduler& scheduler_;
  TrackedDialogs dialogs_;
  PermissionManager permissions_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::unique_ptr<capture::ScreenCaptureService> captureService_;
  std::shared_ptr<capture::CaptureSession> captureSession_;
  std::unique_ptr<capture::SingleShotCapture> singleShot_;
  std::unique_ptr<capture::ScrollInjector> topInjector_;
  std::unique_ptr<hotkeys::GlobalHotkeyManager> hotkeyManager_;
  std::unique_ptr<FlowContext> flowContext_;
  std::unique_ptr<FlowRunner> runner_;
  QPointer<editor::QuickAccessPanel> quickAccessPanel_;
  bool isCaptureFromTopMode_ = false;
  bool axAutoScrollWarned_ = false;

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
