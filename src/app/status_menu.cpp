// The status (tray) menu: its items, check marks and switches.
#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/app_delegate.h"
#include "app/app_icon.h"
#include "app/launch_at_login.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/texts.h"
#include "hotkeys/global_hotkey_manager.h"
#include "hotkeys/hotkey_config.h"
#include "hotkeys/key_names.h"

namespace rollagram::app {

namespace {

QString bindingOf(hotkeys::HotkeySlot slot) { return hotkeys::bindingText(hotkeys::GlobalHotkeyManager::config(slot)); }

}  // namespace

QAction* AppDelegate::menuItem(int tag) const {
  if (!menu_) return nullptr;
  const auto find = [tag](const QList<QAction*>& actions) -> QAction* {
    for (QAction* action : actions) {
      if (action->data().isValid() && action->data().toInt() == tag) return action;
    }
    return nullptr;
  };
  if (QAction* action = find(menu_->actions())) return action;
  for (QAction* action : menu_->actions()) {
    if (action->menu()) {
      if (QAction* inner = find(action->menu()->actions())) return inner;
    }
  }
  return nullptr;
}

QAction* AppDelegate::addMenuItem(QMenu* menu, const QString& title, int tag, const QString& icon,
                                  std::function<void()> action) {
  QAction* item = menu->addAction(title);
  if (tag != 0) item->setData(tag);
  if (!icon.isEmpty()) item->setIcon(QIcon::fromTheme(icon));
  if (action) connect(item, &QAction::triggered, this, [action = std::move(action)] { action(); });
  return item;
}

void AppDelegate::setItemState(int tag, bool on) {
  if (QAction* item = menuItem(tag)) {
    item->setCheckable(true);
    item->setChecked(on);
  }
}

void AppDelegate::buildStatusMenu() {
  menu_ = std::make_unique<QMenu>();
  QMenu* menu = menu_.get();
  const auto shortcut = [](QAction* item, const QString& keys) {
    item->setShortcut(QKeySequence(keys, QKeySequence::PortableText));
    // Shown as a reminder; the global hotkeys do the work.
    item->setShortcutContext(Qt::WidgetShortcut);
  };

  QAction* capture = addMenuItem(menu, core::L("menu.startCapture"), MenuTag::capture, QString(),
                                 [this] { request(CaptureKind::scrolling); });
  capture->setIcon(appIcon());
  addMenuItem(menu, core::L("menu.singleCapture"), MenuTag::singleCapture, QStringLiteral("transform-crop"),
              [this] { request(CaptureKind::region); });
  addMenuItem(menu, core::L("menu.ocr"), MenuTag::ocr, QStringLiteral("edit-find"),
              [this] { request(CaptureKind::ocr); });
  addMenuItem(menu, core::L("menu.repeatLastCapture"), MenuTag::repeatLastCapture, QStringLiteral("view-refresh"),
              [this] { request(CaptureKind::repeat); });
  addMenuItem(menu, core::L("menu.windowCapture"), MenuTag::windowCapture, QStringLiteral("preferences-system-windows"),
              [this] { request(CaptureKind::window); });
  // No hotkey records a GIF, so the item shows none.
  addMenuItem(menu, core::L("menu.gifRecord"), MenuTag::gifRecord, QStringLiteral("media-record"),
              [this] { request(CaptureKind::gif); });
  refreshShortcutTexts();

  QMenu* engines = menu->addMenu(QIcon::fromTheme(QStringLiteral("insert-text")), core::L("menu.ocrEngine"));
  const QString engine = core::Settings::shared().ocrEngine();
  QAction* vision = addMenuItem(engines, core::L("engine.vision"), MenuTag::engineVision, QString(),
                                [this] { switchOCREngine(MenuTag::engineVision); });
  QAction* online = addMenuItem(engines, core::L("engine.ocrSpace"), MenuTag::engineOCRSpace, QString(),
                                [this] { switchOCREngine(MenuTag::engineOCRSpace); });
  for (QAction* item : {vision, online}) item->setCheckable(true);
  vision->setChecked(engine != QLatin1String(core::OcrEngineValue::ocrSpace));
  online->setChecked(engine == QLatin1String(core::OcrEngineValue::ocrSpace));
  menu->addSeparator();

  addMenuItem(menu, core::L("menu.autoScroll"), MenuTag::autoScroll, QStringLiteral("media-playlist-repeat"),
              [this] { toggleAutoScroll(); });
  setItemState(MenuTag::autoScroll, false);
  addMenuItem(menu, core::L("menu.ocrRemoveLinebreaks"), MenuTag::ocrRemoveLinebreaks,
              QStringLiteral("format-justify-left"), [this] { toggleOCRRemoveLinebreaks(); });
  setItemState(MenuTag::ocrRemoveLinebreaks, core::Settings::shared().ocrRemoveLinebreaks());
  addMenuItem(menu, core::L("menu.captureFromTop"), MenuTag::captureFromTop, QStringLiteral("go-top"),
              [this] { toggleCaptureFromTop(); });
  setItemState(MenuTag::captureFromTop, false);
  addMenuItem(menu, core::L("menu.launchAtLogin"), MenuTag::launchAtLogin, QStringLiteral("system-run"),
              [this] { toggleLaunchAtLogin(); });
  QMenu* history = menu->addMenu(QIcon::fromTheme(QStringLiteral("document-open-recent")), core::L("menu.history"));
  historyMenu_ = history;
  rebuildHistoryMenu();
  menu->addSeparator();

  QAction* preferences = addMenuItem(menu, core::L("menu.preferences"), 0,
                                     QStringLiteral("preferences-desktop-keyboard"), [this] { showPreferences(); });
  shortcut(preferences, QStringLiteral("Ctrl+,"));
  addMenuItem(menu, core::L("menu.guide"), 0, QStringLiteral("help-contents"), [this] { showGuideMenu(); });
  addMenuItem(menu, core::L("menu.about"), 0, QStringLiteral("help-about"), [this] { showAbout(); });
  menu->addSeparator();
  shortcut(addMenuItem(menu, core::L("menu.quit"), 0, QString(), [this] { quit(); }), QStringLiteral("Ctrl+Q"));

  connect(menu, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(); });
  refreshLaunchAtLoginItem();

  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    trayIcon_ = new QSystemTrayIcon(appIcon(), this);
    trayIcon_->setToolTip(QStringLiteral("rollagram"));
    trayIcon_->setContextMenu(menu);
    connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::Trigger) popUpStatusMenu();
    });
    trayIcon_->show();
  } else {
    core::Log::system(
        QStringLiteral("[rollagram] no system tray on this desktop (no status-notifier host): the menu's flows run by "
                       "`rollagram scrolling|region|ocr|repeat|window|gif|guide|preferences` or rollagram:// links"));
  }
}

void AppDelegate::popUpStatusMenu() {
  if (!menu_) return;
  menuNeedsUpdate();
  menu_->popup(QCursor::pos());
}

void AppDelegate::menuNeedsUpdate() {
  refreshLaunchAtLoginItem();
  refreshShortcutTexts();
}

void AppDelegate::refreshShortcutTexts() {
  using hotkeys::HotkeySlot;
  const std::pair<int, HotkeySlot> items[] = {
      {MenuTag::capture, HotkeySlot::scrolling},
      {MenuTag::singleCapture, HotkeySlot::region},
      {MenuTag::ocr, HotkeySlot::ocr},
      {MenuTag::repeatLastCapture, HotkeySlot::repeatCapture},
      {MenuTag::windowCapture, HotkeySlot::windowCapture},
  };
  for (const auto& [tag, slot] : items) {
    QAction* item = menuItem(tag);
    if (!item) continue;
    item->setShortcut(QKeySequence(bindingOf(slot), QKeySequence::PortableText));
    // Shown as a reminder; the global hotkeys do the work.
    item->setShortcutContext(Qt::WidgetShortcut);
  }
}

void AppDelegate::refreshLaunchAtLoginItem() {
  setItemState(MenuTag::launchAtLogin, LaunchAtLogin(autostartFolder).isEnabled());
}

void AppDelegate::switchOCREngine(int tag) {
  if (tag != MenuTag::engineVision && tag != MenuTag::engineOCRSpace) return;
  const bool online = tag == MenuTag::engineOCRSpace;
  core::Settings::shared().setString(
      core::SettingsKey::ocrEngine,
      QLatin1String(online ? core::OcrEngineValue::ocrSpace : core::OcrEngineValue::vision));
  setItemState(MenuTag::engineVision, !online);
  setItemState(MenuTag::engineOCRSpace, online);
  core::Log::system(QStringLiteral("[rollagram] OCR engine switched to: %1")
                        .arg(core::L(online ? "engine.ocrSpace" : "engine.vision")));
}

void AppDelegate::toggleOCRRemoveLinebreaks() {
  auto& settings = core::Settings::shared();
  const bool on = !settings.ocrRemoveLinebreaks();
  settings.setBool(core::SettingsKey::ocrRemoveLinebreaks, on);
  setItemState(MenuTag::ocrRemoveLinebreaks, on);
  core::Log::system(QStringLiteral("[rollagram] ocr_remove_linebreaks = %1").arg(on ? "ON" : "OFF"));
}

void AppDelegate::toggleCaptureFromTop() {
  isCaptureFromTopMode_ = !isCaptureFromTopMode_;
  setItemState(MenuTag::captureFromTop, isCaptureFromTopMode_);
  core::Log::system(QStringLiteral("[rollagram] captureFromTop = %1").arg(isCaptureFromTopMode_ ? "ON" : "OFF"));
}

void AppDelegate::toggleAutoScroll() {
  captureSession_->autoScroll = !captureSession_->autoScroll;
  setItemState(MenuTag::autoScroll, captureSession_->autoScroll);
  core::Log::system(QStringLiteral("[rollagram] autoScroll = %1").arg(captureSession_->autoScroll ? "ON" : "OFF"));
  checkAutoScrollPermission();
}

void AppDelegate::toggleLaunchAtLogin() {
  LaunchAtLogin login(autostartFolder);
  QString error;
  if (login.isEnabled()) {
    if (login.disable(&error)) {
      core::Log::system(QStringLiteral("[rollagram] launchAtLogin = OFF"));
    } else {
      core::Log::system(QStringLiteral("[rollagram] launchAtLogin toggle failed: %1").arg(error));
    }
  } else if (login.enable(&error)) {
    core::Log::system(QStringLiteral("[rollagram] launchAtLogin = ON (status=%1)").arg(login.isEnabled() ? 1 : 0));
  } else {
    core::Log::system(QStringLiteral("[rollagram] launchAtLogin toggle failed: %1").arg(error));
  }
  refreshLaunchAtLoginItem();
}

}  // namespace rollagram::app
