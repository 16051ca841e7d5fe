#include "support/sway_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>
#include <functional>

namespace rollagram::testing {

namespace {

// sway refuses to run as root, and a compositor has no business running as the test's user:
// nobody owns the runtime folder and runs sway.
constexpr uid_t kSwayUser = 65534;

std::optional<QRect> findWindow(const QJsonObject& node, qint64 pid) {
  if (node.value(QStringLiteral("pid")).toInteger() == pid && node.value(QStringLiteral("visible")).toBool()) {
    const QJsonObject rect = node.value(QStringLiteral("rect")).toObject();
    const QJsonObject inner = node.value(QStringLiteral("window_rect")).toObject();
    return QRect(rect.value(QStringLiteral("x")).toInt() + inner.value(QStringLiteral("x")).toInt(),
                 rect.value(QStringLiteral("y")).toInt() + inner.value(QStringLiteral("y")).toInt(),
                 inner.value(QStringLiteral("width")).toInt(), inner.value(QStringLiteral("height")).toInt());
  }
  for (const char* key : {"nodes", "floating_nodes"}) {
    for (const QJsonValue& child : node.value(QLatin1String(key)).toArray()) {
      if (auto found = findWindow(child.toObject(), pid)) return found;
    }
  }
  return std::nullopt;
}

// A cursor theme whose every cursor is transparent. Without a GPU, wlroots draws the pointer into
// the output's picture, so screen copies would show it where a hardware cursor stays out of them;
// with this theme the test desktop behaves like one with a hardware cursor.
constexpr char kInvisibleTheme[] = "rollagram-invisible";

bool writeInvisibleCursorTheme(const QString& iconsDir) {
  const QString cursors = iconsDir + QStringLiteral("/") + QLatin1String(kInvisibleTheme) + QStringLiteral("/cursors");
  if (!QDir().mkpath(cursors)) return false;
  // Xcursor file: header, one table entry, one 24 × 24 image chunk of transparent pixels.
  constexpr quint32 kImageType = 0xfffd0002u, kSize = 24;
  QByteArray data;
  auto put = [&](quint32 value) { data.append(reinterpret_cast<const char*>(&value), 4); };
  data.append("Xcur", 4);
  put(16);
  put(0x10000);
  put(1);
  put(kImageType);
  put(kSize);
  put(28);
  for (quint32 value : {36u, kImageType, kSize, 1u, kSize, kSize, 0u, 0u, 0u}) put(value);
  data.append(QByteArray(static_cast<int>(kSize * kSize * 4), '\0'));
  for (const char* name : {"default",
                           "left_ptr",
                           "arrow",
                           "top_left_arrow",
                           "text",
                           "xterm",
                           "ibeam",
                           "pointer",
                           "hand1",
                           "hand2",
                           "grab",
                           "grabbing",
                           "wait",
                           "watch",
                           "progress",
                           "left_ptr_watch",
                           "col-resize",
                           "row-resize",
                           "sb_h_double_arrow",
                           "sb_v_double_arrow",
                           "crosshair",
                           "not-allowed",
                           "help",
                           "context-menu",
                           "move",
                           "all-scroll",
                           "nw-resize",
                           "ne-resize",
                           "sw-resize",
                           "se-resize",
                           "n-resize",
                           "s-resize",
                           "e-resize",
                           "w-resize"}) {
    QFile file(cursors + QStringLiteral("/") + QLatin1String(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) return false;
  }
  // GTK on Wayland asks for its desktop's theme (GSettings, Adwaita by default) whatever the
  // environment says; XCURSOR_PATH holds only this folder, so those names find the same cursors.
  for (const char* alias : {"Adwaita", "default"}) {
    QFile::link(QLatin1String(kInvisibleTheme), iconsDir + QStringLiteral("/") + QLatin1String(alias));
  }
  return true;
}

}  // namespace

bool waitForCondition(const std::function<bool()>& condition, int timeoutMs, int pollMs) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QThread::msleep(static_cast<unsigned long>(pollMs));
  }
  return true;
}

SwaySession::~SwaySession() { stop(); }

std::optional<std::string> SwaySession::unavailable() {
  for (const char* program : {"sway", "swaymsg", "grim", "dbus-run-session", "setpriv"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
      return std::string(program) + " is not installed (scripts/install-deps installs it)";
  }
  return std::nullopt;
}

std::optional<std::string> SwaySession::portalUnavailable() {
  for (const char* program : {"/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-wlr",
                              "/usr/libexec/xdg-desktop-portal-gtk", "/usr/bin/pipewire"}) {
    if (!QFileInfo(QString::fromLatin1(program)).isExecutable())
      return std::string(program) + " is not installed (scripts/install-deps installs it)";
  }
  return std::nullopt;
}

QStringList SwaySession::asSessionUser() {
  if (geteuid() != 0) return {};
  return {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
          QStringLiteral("--clear-groups")};
}

bool SwaySession::start(const Options& options, std::string* error) {
  if (auto missing = unavailable()) {
    *error = *missing;
    return false;
  }
  if (!runtime_.isValid()) {
    *error = "no temporary folder";
    return false;
  }
  const QByteArray dir = QFile::encodeName(runtime_.path());
  if (geteuid() == 0 && chown(dir.constData(), kSwayUser, kSwayUser) != 0) {
    *error = "cannot hand the runtime folder to uid 65534";
    return false;
  }
  chmod(dir.constData(), 0700);
  if (!writeInvisibleCursorTheme(runtime_.filePath(QStringLiteral("icons")))) {
    *error = "cannot write the cursor theme";
    return false;
  }
  QString config = QStringLiteral(
                       "seat * xcursor_theme rollagram-invisible 24\n"
                       "output HEADLESS-1 mode %1x%2 position 0 0\n"
                       "default_border none\n"
                       "default_floating_border none\n"
                       "focus_follows_mouse yes\n")
                       .arg(options.output.width())
                       .arg(options.output.height());
  if (!options.tallOutput.isEmpty()) {
    config += QStringLiteral(
                  "output HEADLESS-2 mode %1x%2 position 0 %3\n"
                  "workspace 2 output HEADLESS-2\n")
                  .arg(options.tallOutput.width())
                  .arg(options.tallOutput.height())
                  .arg(options.output.height());
  }
  if (options.desktopPortal) {
    // The portal finds its wlroots backend by XDG_CURRENT_DESKTOP, which, like the Wayland socket,
    // must be in the environment dbus starts services with; the backend needs PipeWire even for
    // screenshots.
    config += QStringLiteral(
        "exec dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP SWAYSOCK && "
        "echo \"$DBUS_SESSION_BUS_ADDRESS\" > \"$XDG_RUNTIME_DIR/bus-address\"\n");
  }
  QFile file(runtime_.filePath(QStringLiteral("config")));
  if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
    *error = "cannot write the sway config";
    return false;
  }
  file.close();

  sway_ = std::make_unique<QProcess>();
  QProcessEnvironment env;
  env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
  env.insert(QStringLiteral("HOME"), runtime_.path());
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
  env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
  env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
  env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
  env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));
  env.insert(QStringLiteral("XCURSOR_PATH"), runtime_.filePath(QStringLiteral("icons")));
  env.insert(QStringLiteral("XCURSOR_THEME"), QLatin1String(kInvisibleTheme));
  env.insert(QStringLiteral("XCURSOR_SIZE"), QStringLiteral("24"));
  // A second headless output is made at start when asked for.
  env.insert(QStringLiteral("WLR_HEADLESS_OUTPUTS"),
             options.tallOutput.isEmpty() ? QStringLiteral("1") : QStringLiteral("2"));
  sway_->setProcessEnvironment(env);
  sway_->setProcessChannelMode(QProcess::MergedChannels);
  sway_->setStandardOutputFile(runtime_.filePath(QStringLiteral("sway.log")));
  QStringList arguments;
  if (geteuid() == 0) {
    sway_->setProgram(QStringLiteral("setpriv"));
    arguments << QStringLiteral("--reuid=65534") << QStringLiteral("--regid=65534") << QStringLiteral("--clear-groups")
              << QStringLiteral("dbus-run-session") << QStringLiteral("--");
  } else {
    sway_->setProgram(QStringLiteral("dbus-run-session"));
    arguments << QStringLiteral("--");
  }
  arguments << QStringLiteral("sway") << QStringLiteral("-c") << file.fileName();
  sway_->setArguments(arguments);
  sway_->start();
  if (!sway_->waitForStarted(10000)) {
    *error = "sway did not start";
    return false;
  }
  // Ready once the IPC socket answers; the Wayland socket is made before it.
  const QDir runtime(runtime_.path());
  const bool ready = waitForCondition(
      [&] {
        if (sway_->state() != QProcess::Running) return true;
        const QStringList ipc = runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
        const QStringList wayland = runtime.entryList({QStringLiteral("wayland-*")}, QDir::System);
        for (const QString& name : wayland) {
          if (!name.endsWith(QLatin1String(".lock"))) socketName_ = name;
        }
        if (ipc.isEmpty() || socketName_.isEmpty()) return false;
        ipcSocket_ = runtime.filePath(ipc.first());
        return command(QStringLiteral("nop"));
      },
      15000);
  if (!ready || sway_->state() != QProcess::Running) {
    *error = "sway did not come up: " + log();
    return false;
  }
  if (options.desktopPortal) {
    QFile address(runtime_.filePath(QStringLiteral("bus-address")));
    waitForCondition([&] { return address.size() > 0; }, 10000);
    if (address.open(QIODevice::ReadOnly)) busAddress_ = QString::fromUtf8(address.readAll()).trimmed();
    if (busAddress_.isEmpty()) {
      *error = "the session bus's address did not appear: " + log();
      return false;
    }
    // PipeWire as a process of ours, so it ends with the session.
    pipewire_ = std::make_unique<QProcess>();
    QProcess* pipewire = pipewire_.get();
    QProcessEnvironment pipewireEnv;
    pipewireEnv.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    pipewireEnv.insert(QStringLiteral("HOME"), runtime_.path());
    pipewireEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    pipewireEnv.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
    pipewire->setProcessEnvironment(pipewireEnv);
    pipewire->setProcessChannelMode(QProcess::MergedChannels);
    pipewire->setStandardOutputFile(runtime_.filePath(QStringLiteral("pipewire.log")));
    QStringList command = asSessionUser();
    command << QStringLiteral("pipewire");
    pipewire->start(command.takeFirst(), command);
    const QString socket = runtime_.filePath(QStringLiteral("pipewire-0"));
    if (!pipewire->waitForStarted(5000) || !waitForCondition([&] { return QFileInfo::exists(socket); }, 10000)) {
      *error = "PipeWire did not start";
      return false;
    }
    // Starts the portal and its backends now (slow on a busy machine), so that the tests measure
    // the program rather than the portal's start.
    QProcess ask;
    ask.setProcessEnvironment(pipewireEnv);
    QStringList query = asSessionUser();
    query << QStringLiteral("dbus-send") << QStringLiteral("--session") << QStringLiteral("--print-reply")
          << QStringLiteral("--reply-timeout=90000") << QStringLiteral("--dest=org.freedesktop.portal.Desktop")
          << QStringLiteral("/org/freedesktop/portal/desktop") << QStringLiteral("org.freedesktop.DBus.Properties.Get")
          << QStringLiteral("string:org.freedesktop.portal.Screenshot") << QStringLiteral("string:version");
    ask.start(query.takeFirst(), query);
    if (!ask.waitForFinished(100000) || ask.exitCode() != 0) {
      *error = "the desktop portal offers no screenshots: " + ask.readAllStandardError().toStdString();
      return false;
    }
  }
  return true;
}

void SwaySession::stopClients() {
  for (auto& client : clients_) {
    client->terminate();
    if (!client->waitForFinished(3000)) client->kill();
    client->waitForFinished(3000);
  }
  clients_.clear();
}

void SwaySession::stop() {
  stopClients();
  if (pipewire_) {
    pipewire_->terminate();
    if (!pipewire_->waitForFinished(3000)) pipewire_->kill();
    pipewire_->waitForFinished(3000);
    pipewire_.reset();
  }
  if (sway_) {
    if (sway_->state() == QProcess::Running) {
      command(QStringLiteral("exit"));
      if (!sway_->waitForFinished(5000)) {
        sway_->kill();
        sway_->waitForFinished(3000);
      }
    }
    sway_.reset();
  }
  restore();
}

QProcessEnvironment SwaySession::environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
  env.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay());
  env.insert(QStringLiteral("SWAYSOCK"), ipcSocket_);
  if (!busAddress_.isEmpty()) env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
  // Clients draw their own cursors (a text view's I-beam): from the invisible theme too.
  env.insert(QStringLiteral("XCURSOR_PATH"), runtime_.filePath(QStringLiteral("icons")));
  env.insert(QStringLiteral("XCURSOR_THEME"), QLatin1String(kInvisibleTheme));
  env.insert(QStringLiteral("XCURSOR_SIZE"), QStringLiteral("24"));
  return env;
}

void SwaySession::enter() {
  const std::pair<const char*, QString> values[] = {
      {"XDG_RUNTIME_DIR", runtime_.path()}, {"WAYLAND_DISPLAY", waylandDisplay()}, {"SWAYSOCK", ipcSocket_}};
  for (const auto& [name, value] : values) {
    saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    qputenv(name, value.toLocal8Bit());
  }
  saved_.emplace_back("DISPLAY",
                      qEnvironmentVariableIsSet("DISPLAY") ? std::optional(qgetenv("DISPLAY")) : std::nullopt);
  qunsetenv("DISPLAY");
}

void SwaySession::restore() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      qputenv(it->first.constData(), *it->second);
    } else {
      qunsetenv(it->first.constData());
    }
  }
  saved_.clear();
}

bool SwaySession::command(const QString& commands, std::string* error) const {
  QProcess swaymsg;
  swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("-s"), ipcSocket_, commands});
  const bool ok =
      swaymsg.waitForFinished(10000) && swaymsg.exitStatus() == QProcess::NormalExit && swaymsg.exitCode() == 0;
  if (!ok && error) *error = (swaymsg.readAllStandardError() + swaymsg.readAllStandardOutput()).toStdString();
  return ok;
}

QJsonDocument SwaySession::query(const QString& type) const {
  QProcess swaymsg;
  swaymsg.start(QStringLiteral("swaymsg"),
                {QStringLiteral("-s"), ipcSocket_, QStringLiteral("-r"), QStringLiteral("-t"), type});
  if (!swaymsg.waitForFinished(10000)) return {};
  return QJsonDocument::fromJson(swaymsg.readAllStandardOutput());
}

QImage SwaySession::grim(const QRect& rect) const {
  QProcess process;
  process.setProcessEnvironment(environment());
  const QString geometry =
      QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
  process.start(QStringLiteral("grim"),
                {QStringLiteral("-t"), QStringLiteral("ppm"), QStringLiteral("-g"), geometry, QStringLiteral("-")});
  if (!process.waitForFinished(15000) || process.exitCode() != 0) return {};
  QImage image;
  image.loadFromData(process.readAllStandardOutput(), "PPM");
  return image.convertToFormat(QImage::Format_RGB32);
}

QImage SwaySession::grimSettled(const QRect& rect, int settleMs, int timeoutMs) const {
  QImage last = grim(rect);
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < timeoutMs) {
    QThread::msleep(static_cast<unsigned long>(settleMs));
    QImage next = grim(rect);
    if (!next.isNull() && next == last) return next;
    last = next;
  }
  return {};
}

QProcess* SwaySession::launch(const QString& program, const QStringList& arguments, const QProcessEnvironment& extra) {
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

std::optional<QRect> SwaySession::waitForWindow(qint64 pid, int timeoutMs) const {
  std::optional<QRect> found;
  waitForCondition([&] { return (found = findWindow(query(QStringLiteral("get_tree")).object(), pid)).has_value(); },
                   timeoutMs, 50);
  return found;
}

std::string SwaySession::log() const {
  QFile file(runtime_.filePath(QStringLiteral("sway.log")));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().right(4000).toStdString();
}

SwaySession* SwayTest::session_ = nullptr;
std::string SwayTest::skipReason_;

void SwayTest::SetUpTestSuite() {
  if (session_ != nullptr) return;
  if (auto missing = SwaySession::unavailable()) {
    skipReason_ = *missing;
    return;
  }
  static std::unique_ptr<SwaySession> owner;
  owner = std::make_unique<SwaySession>();
  std::string error;
  if (!owner->start({.output = {1280, 800}, .tallOutput = {1280, 2400}}, &error)) {
    owner.reset();
    ADD_FAILURE() << error;
    return;
  }
  owner->enter();
  session_ = owner.get();
}

void SwayTest::TearDownTestSuite() {
  // Kept for the next suite of the program; stopped when the program ends.
}

void SwayTest::SetUp() {
  if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
  ASSERT_NE(session_, nullptr) << "sway did not start";
}

void SwayTest::TearDown() {
  if (session_ != nullptr) session_->stopClients();
}

}  // namespace rollagram::testing
