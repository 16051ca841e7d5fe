// The warning item of the status menu and the one-time auto-scroll warning.
#include <QAction>
#include <QIcon>
#include <QMenu>

#include "app/app_delegate.h"
#include "core/log.h"
#include "core/texts.h"
#include "overlays/selection_overlay.h"
#include "overlays/selection_view.h"

namespace rollagram::app {

void AppDelegate::refreshPermissionWarning() {
  if (!menu_) return;
  const auto missing = permissions_.missingOptionalPermissions();
  QStringList raw;
  for (Permission p : missing) raw << permissionRawValue(p);
  core::Log::system(QStringLiteral("[rollagram] optional perms missing: %1").arg(raw.join(QLatin1Char(','))));

  if (QAction* existing = menuItem(MenuTag::permissionWarning)) {
    // The title is kept as it was until nothing is missing any more.
    if (missing.empty()) {
      menu_->removeAction(existing);
      existing->deleteLater();
    }
    return;
  }
  if (missing.empty()) return;

  QString title;
  const bool accessibilityMissing =
      std::find(missing.begin(), missing.end(), Permission::accessibility) != missing.end();
  if (accessibilityMissing && captureSession_->autoScroll) {
    title = core::L("perm.degraded.autoScroll");
  } else {
    QStringList names;
    for (Permission p : missing) names << permissionDisplayName(p);
    title = core::L("perm.degraded").replace(QStringLiteral("%@"), names.join(QStringLiteral(", ")));
  }
  auto* item = new QAction(QIcon::fromTheme(QStringLiteral("dialog-warning")), title, menu_.get());
  item->setData(MenuTag::permissionWarning);
  connect(item, &QAction::triggered, this, [this] { openOptionalPermSettings(); });
  const auto actions = menu_->actions();
  menu_->insertAction(actions.isEmpty() ? nullptr : actions.first(), item);
}

void AppDelegate::openOptionalPermSettings() {
  const bool overlayOpen = selectionOverlay() != nullptr;
  if (overlayOpen) selectionOverlay()->orderOut();
  // There is nothing to request from the X server: the explanation says what is missing.
  const auto missing = permissions_.missingOptionalPermissions();
  if (!missing.empty()) permissions_.openSettings(missing.front());
  // The explanation is a dialog of ours, so "returning to the application" is its closing.
  if (overlayOpen && selectionOverlay()) selectionOverlay()->orderFront();
}

void AppDelegate::checkAutoScrollPermission() {
  if (!captureSession_->autoScroll || permissions_.canInjectInput() || axAutoScrollWarned_) return;
  axAutoScrollWarned_ = true;
  const bool overlayOpen = selectionOverlay() != nullptr;
  if (overlayOpen) selectionOverlay()->orderOut();
  Alert alert;
  alert.style = AlertStyle::critical;
  alert.icon = QStringLiteral("dialog-warning");
  alert.message = core::L("perm.autoScrollNeedsAX");
  alert.informativeText = core::L("perm.autoScrollNeedsAX.desc");
  alert.buttons = {core::L("perm.action"), core::L("perm.later")};
  if (dialogs_.runAlert(alert) == 0) permissions_.openSettings(Permission::accessibility);
  if (overlayOpen && selectionOverlay()) selectionOverlay()->orderFront();
}

void AppDelegate::autoScrollSwitched(bool on) {
  captureSession_->autoScroll = on;
  setItemState(MenuTag::autoScroll, on);
  core::Log::system(QStringLiteral("[rollagram] autoScroll = %1").arg(on ? "ON" : "OFF"));
  checkAutoScrollPermission();
}

}  // namespace rollagram::app
