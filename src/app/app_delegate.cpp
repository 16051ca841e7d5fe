#include "app/app_delegate.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

#include "app/info_windows.h"
#include "app/launch_at_login.h"
#include "core/log.h"
#include "core/settings.h"
#include "editor/quick_access_panel.h"
#include "editor/result_window.h"
#include "hotkeys/global_hotkey_manager.h"
#include "hotkeys/key_names.h"
#include "ocr/api_key.h"

namespace rollagram::app {

AppDelegate::AppDelegate(platform::Platform& platform, core::Scheduler& scheduler, UserDialogs& dialogs,
                         QObject* parent)
    : QObject(parent),
      platform_(platform),
      scheduler_(scheduler),
      dialogs_(dialogs),
      permissions_(platform.permissions(), dialogs_) {
  captureService_ = std::make_unique<capture::ScreenCaptureService>(platform_, scheduler_);
  captureSession_ = capture::CaptureSession::create(platform_, scheduler_, *captureService_);
  singleShot_ = std::make_unique<capture::SingleShotCapture>(platform_, scheduler_);
  topInjector_ = std::make_unique<capture::ScrollInjector>(platform_, scheduler_);
  hotkeyManager_ = std::make_unique<hotkeys::GlobalHotkeyManager>(platform_.hotkeyService());
  flowContext_.reset(
      new FlowContext{platform_, scheduler_, dialogs_, *captureSession_, *singleShot_, *topInjector_, *this});
  runner_ = std::make_unique<FlowRunner>(*flowContext_, *hotkeyManager_);
  runner_->startCheck = [this] { return startCheck(); };
  runner_->onPhaseChanged = [this](CapturePhase) { updateCaptureMenuItem(); };
  runner_->modalOpen = [this] { return dialogs_.isOpen(); };
  runner_->escapeOutsideFlows = [this] { dismissQuickAccessPanel(); };
  dialogs_.onAllClosed = [this, alive = alive()] {
    if (alive.lock()) runner_->modalClosed();
  };
  preferencesServices.launchAtLoginEnabled = [this] { return LaunchAtLogin(autostartFolder).isEnabled(); };
  preferencesServices.setLaunchAtLogin = [this](bool enable, QString* error) {
    LaunchAtLogin login(autostartFolder);
    const bool done = enable ? login.enable(error) : login.disable(error);
    core::Log::system(done ? QStringLiteral("[rollagram] launchAtLogin = %1").arg(enable ? "ON" : "OFF")
                           : QStringLiteral("[rollagram] launchAtLogin toggle failed: %1").arg(*error));
    refreshLaunchAtLoginItem();
    return done;
  };
  preferencesServices.apiKey.read = [](std::function<void(QString)> done) { ocr::readApiKey(std::move(done)); };
  preferencesServices.apiKey.write = [](const QString& key, std::function<void(QString)> done) {
    ocr::writeApiKey(key, std::move(done));
  };
}

AppDelegate::~AppDelegate() {
  *alive_ = false;
  alive_.reset();
  runner_.reset();
  captureSession_->onPreviewUpdate = nullptr;
  captureSession_->onCaptureComplete = nullptr;
  captureSession_->onStitchComplete = nullptr;
  captureSession_->onOverlayMousePassthrough = nullptr;
  captureSession_->onStatusText = nullptr;
  captureSession_->stop();
  if (quickAccessPanel_) delete quickAccessPanel_.data();
  if (resultWindow_) delete resultWindow_.data();
  if (guideWindow_) delete guideWindow_.data();
  if (aboutWindow_) delete aboutWindow_.data();
  if (preferencesWindow_) delete preferencesWindow_.data();
}

void AppDelegate::applicationDidFinishLaunching() {
  core::Settings::shared().migrateDefaultFormat();
  buildStatusMenu();
  refreshPermissionWarning();
  if (auto* app = qobject_cast<QGuiApplication*>(QGuiApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive) refreshPermissionWarning();
    });
  }
  if (!core::Settings::shared().hasSeenGuide()) showGuide(true);

  using hotkeys::GlobalHotkeyManager;
  using hotkeys::HotkeySlot;
  GlobalHotkeyManager& manager = *hotkeyManager_;
  const std::pair<HotkeySlot, CaptureKind> bindings[] = {
      {HotkeySlot::scrolling, CaptureKind::scrolling},
      {HotkeySlot::region, CaptureKind::region},
      {HotkeySlot::ocr, CaptureKind::ocr},
      {HotkeySlot::repeatCapture, CaptureKind::repeat},
      {HotkeySlot::windowCapture, CaptureKind::window},
  };
  for (const auto& [slot, kind] : bindings) {
    manager.registerHotkey(slot, GlobalHotkeyManager::config(slot), [this, alive = alive(), kind = kind] {
      if (alive.lock()) request(kind);
    });
  }
  manager.onEscape = [this, alive = alive()] {
    if (alive.lock()) handleEscape();
  };
}

void AppDelegate::applicationWillTerminate() { hotkeyManager_->unregisterAll(); }

void AppDelegate::quit() {
  applicationWillTerminate();
  if (onQuit) onQuit();
}

void AppDelegate::handleCommand(AppCommand command) {
  switch (command) {
    case AppCommand::scrolling:
      request(CaptureKind::scrolling);
      break;
    case AppCommand::region:
      request(CaptureKind::region);
      break;
    case AppCommand::ocr:
      request(CaptureKind::ocr);
      break;
    case AppCommand::repeat:
      request(CaptureKind::repeat);
      break;
    case AppCommand::window:
      request(CaptureKind::window);
      break;
    case AppCommand::gif:
      request(CaptureKind::gif);
      break;
    case AppCommand::guide:
      showGuideMenu();
      break;
    case AppCommand::preferences:
      showPreferences();
      break;
    case AppCommand::show:
      popUpStatusMenu();
      break;
  }
}

void AppDelegate::openURLs(const QStringList& urls) {
  if (urls.isEmpty()) return;
  const auto command = commandForUrl(urls.first());
  if (command) handleCommand(*command);
}

void AppDelegate::showPreferences() {
  if (!preferencesWindow_) {
    auto* window = new hotkeys::PreferencesWindow(preferencesServices);
    window->onHotkeyChanged = [this, alive = alive()](hotkeys::HotkeySlot, const hotkeys::HotkeyConfig&) {
      if (!alive.lock()) return;
      hotkeyManager_->reregisterAll();
      refreshShortcutTexts();
    };
    // Closing (its button, the title bar's ×, Escape) only hides it: the same window comes back.
    window->onClose = [this, alive = alive()] {
      if (alive.lock()) refreshShortcutTexts();
    };
    preferencesWindow_ = window;
  }
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    preferencesWindow_->move(screen->availableGeometry().center() - preferencesWindow_->rect().center());
  }
  preferencesWindow_->show();
  preferencesWindow_->raise();
  preferencesWindow_->activateWindow();
}

QWidget* AppDelegate::guideWindow() const { return guideWindow_.data(); }

QWidget* AppDelegate::aboutWindow() const { return aboutWindow_.data(); }

void AppDelegate::showGuideMenu() { showGuide(false); }

void AppDelegate::showGuide(bool atStartup) {
  if (atStartup) core::Settings::shared().setBool(core::SettingsKey::hasSeenGuide, true);
  if (guideWindow_) guideWindow_->close();
  using hotkeys::GlobalHotkeyManager;
  using hotkeys::HotkeySlot;
  QStringList keys;
  for (HotkeySlot slot : hotkeys::kAllSlots) {
    keys.append(hotkeys::bindingText(GlobalHotkeyManager::config(slot)));
  }
  auto* window = new GuideWindow(atStartup, keys);
  window->onDontShowChanged = [this, alive = alive()](bool checked) {
    if (alive.lock()) dontShowChanged(checked);
  };
  window->onClose = [this, alive = alive()] {
    if (alive.lock()) closeGuide();
  };
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    window->move(screen->availableGeometry().center() - window->rect().center());
  }
  window->show();
  window->raise();
  window->activateWindow();
  guideWindow_ = window;
}

void AppDelegate::closeGuide() {
  if (guideWindow_) guideWindow_->close();
  guideWindow_.clear();
}

void AppDelegate::dontShowChanged(bool checked) {
  core::Settings::shared().setBool(core::SettingsKey::hasSeenGuide, checked);
}

void AppDelegate::showAbout() {
  if (aboutWindow_) {
    aboutWindow_->show();
    aboutWindow_->raise();
    aboutWindow_->activateWindow();
    return;
  }
  const QString version =
      QGuiApplication::applicationVersion().isEmpty() ? QStringLiteral("?") : QGuiApplication::applicationVersion();
  auto* window = new AboutWindow(version, QStringLiteral(ROLLAGRAM_BUILD));
  window->onClose = [this, alive = alive()] {
    if (alive.lock()) closeAbout();
  };
  aboutWindow_ = window;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    window->move(screen->availableGeometry().center() - window->rect().center());
  }
  window->show();
  window->raise();
  window->activateWindow();
}

void AppDelegate::closeAbout() {
  if (!aboutWindow_) return;
  aboutWindow_->hide();
  aboutWindow_->deleteLater();
  aboutWindow_.clear();
}

}  // namespace rollagram::app
