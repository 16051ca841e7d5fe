#include "support/mutter_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "support/sway_session.h"

namespace rollagram::testing {

namespace {

// mutter has no business running as the test's user (often root): nobody owns the runtime folder
// and runs the whole session.
constexpr uid_t kSessionUser = 65534;

// A session bus like the desktop's, except that the test's user may connect too: dbus-daemon
// otherwise admits only the user it runs as.
constexpr char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1/bus</listen>%2
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Starts the helpers in order (each waits for the socket of the one before) and ends them all when
// it is told to stop.
constexpr char kLauncher[] = R"(#!/bin/sh
rt=$XDG_RUNTIME_DIR
pids=
stop() { kill $pids 2>/dev/null; wait; exit 0; }
trap stop TERM INT
waitfor() { i=0; while [ ! -S "$1" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done; }
dbus-daemon --config-file="$rt/bus.conf" --nofork & pids="$pids $!"
waitfor "$rt/bus"
pipewire & pids="$pids $!"
waitfor "$rt/pipewire-0"
wireplumber & pids="$pids $!"
env -u WAYLAND_DISPLAY mutter --headless %1 --wayland --no-x11 & pids="$pids $!"
wait $!
stop
)";

bool writeFile(const QString& path, const QByteArray& data) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Runs a helper program to its end; its standard output, or nothing when it failed.
std::optional<QByteArray> runTool(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                                  int timeoutMs = 5000) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(program, arguments);
  if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return std::nullopt;
  return process.readAllStandardOutput();
}

}  // namespace

MutterSession::~MutterSession() { stop(); }

std::optional<std::string> MutterSession::portalUnavailable() {
  for (const char* program : {"/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-gnome"}) {
    if (!QFileInfo(QString::fromLatin1(program)).isExecutable())
      return std::string(program) + " is not installed (scripts/install-deps installs it)";
  }
  return std::nullopt;
}

std::optional<std::string> MutterSession::unavailable() {
  for (const char* program : {"mutter", "pipewire", "wireplumber", "pw-cli", "dbus-daemon", "dbus-send", "setpriv"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
      return std::string(program) + " is not installed (scripts/install-deps installs it)";
  }
  return std::nullopt;
}

bool MutterSession::start(const Options& options, std::string* error) {
  if (auto missing = unavailable()) {
    *error = *missing;
    return false;
  }
  if (!runtime_.isValid()) {
    *error = "no temporary folder";
    return false;
  }
  const QByteArray dir = QFile::encodeName(runtime_.path());
  if (geteuid() == 0 && chown(dir.constData(), kSessionUser, kSessionUser) != 0) {
    *error = "cannot hand the runtime folder to uid 65534";
    return false;
  }
  chmod(dir.constData(), 0700);
  QStringList monitors;
  for (const QSize& size : options.monitors)
    monitors << QStringLiteral("--virtual-monitor %1x%2").arg(size.width()).arg(size.height());
  const QString launcher = runtime_.filePath(QStringLiteral("session.sh"));
  // The portal is a service the bus starts; without it, nothing is started on demand.
  const QString services = options.desktopPortal ? QStringLiteral("\n  <standard_session_servicedirs/>") : QString();
  if (!writeFile(runtime_.filePath(QStringLiteral("bus.conf")),
                 QString::fromLatin1(kBusConfig).arg(runtime_.path(), services).toUtf8()) ||
      !writeFile(launcher, QString::fromLatin1(kLauncher).arg(monitors.join(QLatin1Char(' '))).toUtf8())) {
    *error = "cannot write the session's files";
    return false;
  }

  session_ = std::make_unique<QProcess>();
  QProcessEnvironment env;
  env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
  env.insert(QStringLiteral("HOME"), runtime_.path());
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime_.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress());
  // No dconf daemon: GNOME's settings stay in memory with their defaults.
  env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
  env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
  if (options.desktopPortal) {
    // What the services the bus starts inherit: the portal picks its GNOME backend by the
    // desktop's name, and that backend opens its dialogs on mutter (which is told to ignore
    // WAYLAND_DISPLAY, meant for its clients).
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
    env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    env.insert(QStringLiteral("GTK_A11Y"), QStringLiteral("none"));
  }
  session_->setProcessEnvironment(env);
  session_->setProcessChannelMode(QProcess::MergedChannels);
  session_->setStandardOutputFile(runtime_.filePath(QStringLiteral("mutter.log")));
  if (geteuid() == 0) {
    session_->setProgram(QStringLiteral("setpriv"));
    session_->setArguments({QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                            QStringLiteral("--clear-groups"), QStringLiteral("sh"), launcher});
  } else {
    session_->setProgram(QStringLiteral("sh"));
    session_->setArguments({launcher});
  }
  session_->start();
  if (!session_->waitForStarted(10000)) {
    *error = "the session did not start";
    return false;
  }
  // Ready once mutter owns its screen-cast name on the bus and WirePlumber is among PipeWire's
  // clients (without it no stream is linked to its reader).
  const QProcessEnvironment client = environment();
  const bool ready = waitForCondition(
      [&] {
        if (session_->state() != QProcess::Running) return true;
        if (!QFile::exists(waylandDisplay())) return false;
        const auto owned = runTool(
            QStringLiteral("dbus-send"),
            {QStringLiteral("--bus=") + busAddress(), QStringLiteral("--print-reply"),
             QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
             QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.gnome.Mutter.ScreenCast")},
            client);
        if (!owned || !owned->contains("boolean true")) return false;
        const auto clients =
            runTool(QStringLiteral("pw-cli"), {QStringLiteral("ls"), QStringLiteral("Client")}, client);
        return clients && clients->contains("WirePlumber");
      },
      20000, 100);
  if (!ready || session_->state() != QProcess::Running) {
    *error = "mutter did not come up: " + log();
    return false;
  }
  if (options.desktopPortal) {
    // The portal's first start (and its backends') takes seconds on a busy machine.
    const auto version = runTool(
        QStringLiteral("dbus-send"),
        {QStringLiteral("--bus=") + busAddress(), QStringLiteral("--print-reply"),
         QStringLiteral("--reply-timeout=90000"), QStringLiteral("--dest=org.freedesktop.portal.Desktop"),
         QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.DBus.Properties.Get"),
         QStringLiteral("string:org.freedesktop.portal.ScreenCast"), QStringLiteral("string:version")},
        client, 100000);
    if (!version) {
      *error = "the desktop portal offers no screen cast: " + log();
      return false;
    }
  }
  return true;
}

void MutterSession::stopClients() {
  for (auto& client : clients_) {
    client->terminate();
    if (!client->waitForFinished(3000)) client->kill();
    client->waitForFinished(3000);
  }
  clients_.clear();
}

void MutterSession::stop() {
  stopClients();
  if (session_) {
    if (session_->state() == QProcess::Running) {
      session_->terminate();
      if (!session_->waitForFinished(8000)) {
        session_->kill();
        session_->waitForFinished(3000);
      }
    }
    session_.reset();
  }
  restore();
}

QProcessEnvironment MutterSession::environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("SWAYSOCK"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
  env.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay());
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress());
  env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
  env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
  env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
  return env;
}

void MutterSession::enter() {
  const std::pair<const char*, QString> values[] = {{"XDG_RUNTIME_DIR", runtime_.path()},
                                                    {"WAYLAND_DISPLAY", waylandDisplay()},
                                                    {"DBUS_SESSION_BUS_ADDRESS", busAddress()}};
  for (const auto& [name, value] : values) {
    saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    qputenv(name, value.toLocal8Bit());
  }
  for (const char* name : {"DISPLAY", "SWAYSOCK"}) {
    saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    qunsetenv(name);
  }
}

void MutterSession::restore() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      qputenv(it->first.constData(), *it->second);
    } else {
      qunsetenv(it->first.constData());
    }
  }
  saved_.clear();
}

QProcess* MutterSession::launch(const QString& program, const QStringList& arguments,
                                const QProcessEnvironment& extra) {
  auto process = std::make_unique<QProcess>();
  QProcessEnvironment env = environment();
  for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
  process->setProcessEnvironment(env);
  process->setProcessChannelMode(QProcess::MergedChannels);
  process->setStandardOutputFile(runtime_.filePath(QStringLiteral("clients.log")), QIODevice::Append);
  process->start(program, arguments);
  process->waitForStarted(10000);
  clients_.push_back(std::move(process));
  return clients_.back().get();
}

std::string MutterSession::log() const {
  QFile file(runtime_.filePath(QStringLiteral("mutter.log")));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().right(4000).toStdString();
}

MutterSession* MutterTest::session_ = nullptr;
std::string MutterTest::skipReason_;

void MutterTest::SetUpTestSuite() {
  if (session_ != nullptr) return;
  if (auto missing = MutterSession::unavailable()) {
    skipReason_ = *missing;
    return;
  }
  static std::unique_ptr<MutterSession> owner;
  owner = std::make_unique<MutterSession>();
  std::string error;
  if (!owner->start({.monitors = {QSize(1280, 800), QSize(1280, 2400)}}, &error)) {
    owner.reset();
    ADD_FAILURE() << error;
    return;
  }
  owner->enter();
  session_ = owner.get();
}

void MutterTest::TearDownTestSuite() {
  // Kept for the next suite of the program; stopped when the program ends.
}

void MutterTest::SetUp() {
  if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
  ASSERT_NE(session_, nullptr) << "mutter did not start";
}

void MutterTest::TearDown() {
  if (session_ != nullptr) session_->stopClients();
}

}  // namespace rollagram::testing
