#include "platform/wayland/portal/portal_cast_session.h"

#include <unistd.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "core/log.h"
#include "core/settings.h"
#include "platform/wayland/gnome/mutter_session.h"
#include "platform/wayland/portal/portal_request.h"

namespace rollagram::platform::wayland {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("ScreenCast");
const QString kRemoteDesktop = QStringLiteral("RemoteDesktop");

constexpr std::uint32_t kSourceMonitor = 1;
constexpr std::uint32_t kCursorHidden = 1;
constexpr std::uint32_t kDevicesKeyboardAndPointer = 1 | 2;
// Remembered until the user revokes it.
constexpr std::uint32_t kPersistUntilRevoked = 2;
constexpr std::uint32_t kAxisVertical = 0;
constexpr qint64 kAnsweredByItselfMs = 250;

PlatformError sessionError(PlatformError::Kind kind, int code, const QString& message) {
  return PlatformError{kind, QStringLiteral("PortalCastSession"), code, message};
}

QString uniqueToken() {
  static std::atomic<unsigned> counter{0};
  return QStringLiteral("rollagram_session%1_%2").arg(getpid()).arg(++counter);
}

QVariant portalProperty(QDBusConnection& bus, const QString& portal, const QString& name) {
  QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << QStringLiteral("org.freedesktop.portal.") + portal << name;
  const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, 30000);
  return reply.isValid() ? reply.value().variant() : QVariant();
}

QPoint pairOf(const QVariant& value) {
  int first = 0;
  int second = 0;
  const QDBusArgument argument = value.value<QDBusArgument>();
  argument.beginStructure();
  argument >> first >> second;
  argument.endStructure();
  return QPoint(first, second);
}

std::vector<PortalCastSession::Stream> streamsOf(const QVariant& value) {
  std::vector<PortalCastSession::Stream> streams;
  const QDBusArgument argument = value.value<QDBusArgument>();
  argument.beginArray();
  while (!argument.atEnd()) {
    uint node = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> node >> properties;
    argument.endStructure();
    PortalCastSession::Stream stream;
    stream.node = node;
    const QPoint position = properties.contains(QStringLiteral("position"))
                                ? pairOf(properties.value(QStringLiteral("position")))
                                : QPoint();
    const QPoint size =
        properties.contains(QStringLiteral("size")) ? pairOf(properties.value(QStringLiteral("size"))) : QPoint();
    stream.area = QRect(position, QSize(size.x(), size.y()));
    streams.push_back(stream);
  }
  argument.endArray();
  return streams;
}

// What the user's answer in the desktop's dialog means for us, in one line.
PlatformError startError(const PlatformError& portal) {
  if (portal.code == 1 || portal.code == 2) {
    return sessionError(PlatformError::Kind::failed, portal.code,
                        QStringLiteral("sharing the screen was not allowed in the desktop's dialog (cancelled or "
                                       "refused): nothing was captured"));
  }
  return sessionError(PlatformError::Kind::failed, portal.code, portal.message);
}

}  // namespace

bool PortalCastSession::inputPersists() {
  QDBusConnection bus = mutterBus();
  return portalProperty(bus, kRemoteDesktop, QStringLiteral("version")).toUInt() >= 2;
}

std::unique_ptr<PortalCastSession> PortalCastSession::open(Input input, PlatformError* error) {
  auto fail = [&](const PlatformError& problem) {
    if (error) *error = problem;
    return nullptr;
  };
  std::unique_ptr<PortalCastSession> session(new PortalCastSession());
  session->bus_ = mutterBus();
  QDBusConnection& bus = session->bus_;
  if (!bus.isConnected())
    return fail(sessionError(PlatformError::Kind::unavailable, -1, QStringLiteral("no D-Bus session bus")));

  const bool withInput = input == Input::pointerAndKeyboard;
  const QString owner = withInput ? kRemoteDesktop : kScreenCast;
  // Remote-desktop sessions are remembered from version 2 of their portal on.
  const bool persists = withInput ? inputPersists() : true;
  const char* tokenKey =
      withInput ? core::SettingsKey::portalInputRestoreToken : core::SettingsKey::portalCastRestoreToken;
  const std::optional<QString> restoreToken =
      persists ? core::Settings::shared().string(QString::fromLatin1(tokenKey)) : std::nullopt;
  if (withInput && !persists) {
    static std::once_flag said;
    std::call_once(said, [] {
      constexpr char kWhy[] =
          "rollagram: the desktop asks each time to let us scroll: its remote-desktop portal (version 1) cannot "
          "remember the answer";
      core::Log::out(kWhy);
      std::fprintf(stderr, "%s\n", kWhy);
    });
  }

  PortalResult created = callPortal(bus, owner, QStringLiteral("CreateSession"), {},
                                    {{QStringLiteral("session_handle_token"), uniqueToken()}});
  if (created.error) return fail(*created.error);
  const QVariant handle = created.results.value(QStringLiteral("session_handle"));
  session->sessionPath_ =
      handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
  if (session->sessionPath_.isEmpty())
    return fail(sessionError(PlatformError::Kind::failed, -2, QStringLiteral("the desktop portal made no session")));
  const QDBusObjectPath path(session->sessionPath_);

  QVariantMap persistence;
  if (persists) {
    persistence.insert(QStringLiteral("persist_mode"), QVariant::fromValue(kPersistUntilRevoked));
    if (restoreToken && !restoreToken->isEmpty()) persistence.insert(QStringLiteral("restore_token"), *restoreToken);
  }
  if (withInput) {
    QVariantMap devices = persistence;
    devices.insert(QStringLiteral("types"), QVariant::fromValue(kDevicesKeyboardAndPointer));
    PortalResult selected =
        callPortal(bus, kRemoteDesktop, QStringLiteral("SelectDevices"), {QVariant::fromValue(path)}, devices);
    if (selected.error) return fail(*selected.error);
  }
  QVariantMap sources = withInput ? QVariantMap() : persistence;
  sources.insert(QStringLiteral("types"), QVariant::fromValue(kSourceMonitor));
  sources.insert(QStringLiteral("multiple"), false);
  if (portalProperty(bus, kScreenCast, QStringLiteral("AvailableCursorModes")).toUInt() & kCursorHidden)
    sources.insert(QStringLiteral("cursor_mode"), QVariant::fromValue(kCursorHidden));
  PortalResult selected =
      callPortal(bus, kScreenCast, QStringLiteral("SelectSources"), {QVariant::fromValue(path)}, sources);
  if (selected.error) return fail(*selected.error);

  QElapsedTimer startTime;
  startTime.start();
  PortalResult started =
      callPortal(bus, owner, QStringLiteral("Start"), {QVariant::fromValue(path), QString()}, QVariantMap());
  // A start the desktop answers by itself takes milliseconds; a person takes longer.
  session->askedUser_ = startTime.elapsed() > kAnsweredByItselfMs;
  core::Settings& settings = core::Settings::shared();
  if (started.error) {
    // A token the desktop no longer honours would only bring the dialog back each time.
    if (restoreToken) settings.remove(QString::fromLatin1(tokenKey));
    return fail(startError(*started.error));
  }
  const QString newToken = started.results.value(QStringLiteral("restore_token")).toString();
  if (!newToken.isEmpty()) {
    settings.setString(QString::fromLatin1(tokenKey), newToken);
    settings.sync();
  } else if (restoreToken) {
    settings.remove(QString::fromLatin1(tokenKey));
  }
  if (withInput && (started.results.value(QStringLiteral("devices")).toUInt() & kDevicesKeyboardAndPointer) == 0) {
    return fail(sessionError(PlatformError::Kind::failed, -3,
                             QStringLiteral("the desktop's dialog shares the screen without remote interaction: "
                                            "auto-scroll cannot scroll")));
  }
  session->streams_ = streamsOf(started.results.value(QStringLiteral("streams")));
  if (session->streams_.empty())
    return fail(sessionError(PlatformError::Kind::failed, -4, QStringLiteral("the desktop portal shares no monitor")));
  return session;
}

PortalCastSession::~PortalCastSession() {
  if (sessionPath_.isEmpty()) return;
  QDBusMessage close = QDBusMessage::createMethodCall(
      kService, sessionPath_, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close"));
  bus_.call(close, QDBus::Block, 3000);
}

const PortalCastSession::Stream* PortalCastSession::streamFor(QRect region) const {
  const Stream* best = nullptr;
  qint64 bestArea = 0;
  for (const Stream& stream : streams_) {
    const QRect shown = stream.area.isEmpty() ? region : region.intersected(stream.area);
    const qint64 area = qint64(shown.width()) * shown.height();
    if (area > bestArea) {
      best = &stream;
      bestArea = area;
    }
  }
  return best;
}

int PortalCastSession::openPipeWireRemote(PlatformError* error) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      kService, kPath, QStringLiteral("org.freedesktop.portal.ScreenCast"), QStringLiteral("OpenPipeWireRemote"));
  call << QVariant::fromValue(QDBusObjectPath(sessionPath_)) << QVariantMap();
  const QDBusReply<QDBusUnixFileDescriptor> reply = bus_.call(call, QDBus::Block, 10000);
  const int fd = reply.isValid() && reply.value().isValid() ? dup(reply.value().fileDescriptor()) : -1;
  if (fd < 0 && error) {
    *error = sessionError(PlatformError::Kind::failed, -5,
                          QStringLiteral("the desktop portal gave no way to the screen stream: %1")
                              .arg(reply.isValid() ? QStringLiteral("no descriptor") : reply.error().message()));
  }
  return fd;
}

void PortalCastSession::notify(const QString& method, const QList<QVariant>& arguments) {
  QDBusMessage message =
      QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.portal.RemoteDesktop"), method);
  message.setArguments(QList<QVariant>{QVariant::fromValue(QDBusObjectPath(sessionPath_)), QVariantMap()} + arguments);
  bus_.send(message);
}

void PortalCastSession::movePointer(const Stream& stream, QPointF inStream) {
  notify(QStringLiteral("NotifyPointerMotionAbsolute"), {QVariant::fromValue(stream.node), inStream.x(), inStream.y()});
}

void PortalCastSession::scrollDiscrete(int steps) {
  notify(QStringLiteral("NotifyPointerAxisDiscrete"), {QVariant::fromValue(kAxisVertical), steps});
}

void PortalCastSession::keysym(std::uint32_t keysym, bool pressed) {
  notify(QStringLiteral("NotifyKeyboardKeysym"), {static_cast<int>(keysym), QVariant::fromValue(pressed ? 1u : 0u)});
}

}  // namespace rollagram::platform::wayland
