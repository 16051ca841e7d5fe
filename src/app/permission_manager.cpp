#include "app/permission_manager.h"

#include "core/texts.h"

namespace rollagram::app {

QString permissionRawValue(Permission permission) {
  switch (permission) {
    case Permission::screenCapture:
      return QStringLiteral("screenCapture");
    case Permission::accessibility:
      return QStringLiteral("accessibility");
    case Permission::inputMonitoring:
      return QStringLiteral("inputMonitoring");
  }
  return {};
}

std::optional<Permission> permissionFromRawValue(const QString& raw) {
  for (Permission p : {Permission::screenCapture, Permission::accessibility, Permission::inputMonitoring}) {
    if (permissionRawValue(p) == raw) return p;
  }
  return std::nullopt;
}

QString permissionDisplayName(Permission permission) {
  return core::L(qPrintable(QStringLiteral("perm.") + permissionRawValue(permission)));
}

PermissionManager::PermissionManager(platform::Permissions& permissions, UserDialogs& dialogs)
    : permissions_(permissions), dialogs_(dialogs) {}

std::vector<Permission> PermissionManager::missingOptionalPermissions() {
  std::vector<Permission> missing;
  if (!permissions_.canInjectInput()) missing.push_back(Permission::accessibility);
  if (!permissions_.canMonitorInput()) missing.push_back(Permission::inputMonitoring);
  return missing;
}

bool PermissionManager::ensureScreenCaptureAccess() {
  if (permissions_.canCaptureScreen()) return true;
  Alert alert;
  alert.style = AlertStyle::warning;
  alert.icon = QStringLiteral("security-medium");
  alert.message = core::L("perm.title");
  alert.informativeText = QStringLiteral("• ") + core::L("perm.screenCapture") + QStringLiteral("：") +
                          core::L("perm.screenCapture.desc") + QStringLiteral("\n\n") + core::L("perm.hint");
  alert.buttons = {core::L("perm.action"), core::L("perm.later")};
  if (dialogs_.runAlert(alert) == 0) openSettings(Permission::screenCapture);
  return false;
}

QString PermissionManager::howToText(Permission permission) {
  QString text = core::L(qPrintable(QStringLiteral("perm.howTo.") + permissionRawValue(permission)));
  const QString details = permissions_.missingDescription().trimmed();
  if (!details.isEmpty()) text += QStringLiteral("\n\n") + details;
  return text;
}

void PermissionManager::openSettings(Permission permission) {
  Alert alert;
  alert.style = AlertStyle::informational;
  alert.message = permissionDisplayName(permission);
  alert.informativeText = howToText(permission);
  alert.buttons = {core::L("about.ok")};
  dialogs_.runAlert(alert);
}

}  // namespace rollagram::app
