#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "app/user_dialogs.h"
#include "platform/permissions.h"

namespace rollagram::app {

// What the session must allow: reading the screen (required), posting synthetic input and
// observing scroll events (both optional; without them auto-scroll and tracking are degraded).
enum class Permission { screenCapture, accessibility, inputMonitoring };

QString permissionRawValue(Permission permission);
std::optional<Permission> permissionFromRawValue(const QString& raw);
QString permissionDisplayName(Permission permission);

// Checks the session's facilities (never cached) and explains what is missing. There is nothing
// for the user to grant on X11: the explanation says which part of the display is missing and
// how to get it, where another desktop would open its privacy settings.
class PermissionManager {
 public:
  PermissionManager(platform::Permissions& permissions, UserDialogs& dialogs);

  // `accessibility` when input cannot be posted, then `inputMonitoring` when scroll events
  // cannot be observed.
  std::vector<Permission> missingOptionalPermissions();
  // True at once when the screen can be read; otherwise explains why not and returns false.
  bool ensureScreenCaptureAccess();
  bool canInjectInput() { return permissions_.canInjectInput(); }
  // The in-app explanation of one permission.
  void openSettings(Permission permission);
  QString howToText(Permission permission);

 private:
  platform::Permissions& permissions_;
  UserDialogs& dialogs_;
};

}  // namespace rollagram::app
