#include "app/launch_at_login.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "core/safe_file.h"

namespace rollagram::app {

namespace {

// Quoting of an Exec argument in a desktop entry: the whole word in double quotes with ", `, $
// and \ escaped by a backslash, and the entry's own escaping of the backslash on top.
QString quotedExecArgument(const QString& word) {
  QString quoted;
  for (QChar c : word) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
      quoted += QLatin1Char('\\');
    }
    if (c == QLatin1Char('%')) {
      quoted += QLatin1Char('%');
    }
    quoted += c;
  }
  quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

LaunchAtLogin::LaunchAtLogin(QString autostartFolder, QString executable)
    : folder_(autostartFolder.isEmpty() ? defaultAutostartFolder() : std::move(autostartFolder)),
      executable_(executable.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(executable)) {}

QString LaunchAtLogin::defaultAutostartFolder() {
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
  return config + QStringLiteral("/autostart");
}

QString LaunchAtLogin::entryPath() const { return folder_ + QStringLiteral("/rollagram.desktop"); }

bool LaunchAtLogin::isEnabled() const {
  QFile file(entryPath());
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine().trimmed();
    if (line == "Hidden=true") return false;
  }
  return true;
}

QString LaunchAtLogin::entryText(const QString& executable) {
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=rollagram\n"
             "Comment=Scrolling screenshots\n"
             "Exec=%1\n"
             "Icon=rollagram\n"
             "Terminal=false\n"
             "X-GNOME-Autostart-enabled=true\n")
      .arg(quotedExecArgument(executable));
}

bool LaunchAtLogin::enable(QString* error) {
  if (!QDir().mkpath(folder_)) {
    if (error) *error = QStringLiteral("cannot create %1").arg(folder_);
    return false;
  }
  QString problem;
  if (!core::writeFileSafely(entryPath(), entryText(executable_).toUtf8(), problem)) {
    if (error) *error = problem;
    return false;
  }
  return true;
}

bool LaunchAtLogin::disable(QString* error) {
  QFile file(entryPath());
  if (!file.exists()) return true;
  if (!file.remove()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace rollagram::app
