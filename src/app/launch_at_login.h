#pragma once

#include <QString>

namespace rollagram::app {

// Starting with the desktop session through an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/rollagram.desktop).
class LaunchAtLogin {
 public:
  // `autostartFolder` empty: the user's autostart folder. `executable` empty: this program.
  explicit LaunchAtLogin(QString autostartFolder = QString(), QString executable = QString());

  static QString defaultAutostartFolder();
  QString entryPath() const;

  // Enabled when our entry exists and is not hidden.
  bool isEnabled() const;
  // Writes or removes the entry; false with `error` set when the file system refused.
  bool enable(QString* error);
  bool disable(QString* error);

  // The desktop entry text that starts `executable` (quoted as desktop entries require).
  static QString entryText(const QString& executable);

 private:
  QString folder_;
  QString executable_;
};

}  // namespace rollagram::app
