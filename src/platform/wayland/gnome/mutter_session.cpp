#include "platform/wayland/gnome/mutter_session.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>
#include <QVariantMap>

namespace rollagram::platform::wayland {

namespace {

const QString kRemoteService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kRemotePath = QStringLiteral("/org/gnome/Mutter/RemoteDesktop");
const QString kRemoteSession = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");
const QString kCastService = QStringLiteral("org.gnome.Mutter.ScreenCast");
const QString kCastPath = QStringLiteral("/org/gnome/Mutter/ScreenCast");
const QString kCastSession = QStringLiteral("org.gnome.Mutter.ScreenCast.Session");
const QString kCastStream = QStringLiteral("org.gnome.Mutter.ScreenCast.Stream");

// How long mutter may take to name the stream's PipeWire node.
constexpr int kNodeTimeoutMs = 5000;
// Screen-cast cursor modes: the pointer stays out of the pictures.
constexpr std::uint32_t kCursorHidden = 0;
constexpr std::uint32_t kAxisVertical = 0;

PlatformError sessionError(PlatformError::Kind kind, int code, const QString& message) {
  return PlatformError{kind, QStringLiteral("MutterRemoteSession"), code, message};
}

QDBusMessage callBlocking(QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                          const QString& method, const QList<QVariant>& arguments = {}) {
  QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
  message.setArguments(arguments);
  return bus.call(message, QDBus::Block, 10000);
}

}  // namespace

// Catches the stream's PipeWireStreamAdded signal on the thread that waits for it.
class NodeCatcher : public QObject {
  Q_OBJECT
 public:
  std::optional<std::uint32_t> node;
  QEventLoop loop;

 public slots:
  void onAdded(uint nodeId) {
    node = nodeId;
    loop.quit();
  }
};

QDBusConnection mutterBus() {
  // Named by the bus address read now: libdbus remembers the first session bus address a process
  // used, and a process may outlive its session (a benchmark starts one mutter after another).
  const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  if (address.isEmpty())
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("rollagram-mutter"));
  const QString name = QStringLiteral("rollagram-mutter ") + address;
  QDBusConnection bus = QDBusConnection::connectToBus(address, name);
  if (!bus.isConnected()) {
    // The bus went away and came back at the same address: reach it afresh.
    QDBusConnection::disconnectFromBus(name);
    bus = QDBusConnection::connectToBus(address, name);
  }
  return bus;
}

bool mutterScreenCastOffered() {
  QDBusConnection bus = mutterBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(kCastService);
  return owned.isValid() && owned.value();
}

std::unique_ptr<MutterRemoteSession> MutterRemoteSession::open(QRect area, Input input, bool waitForNode,
                                                               PlatformError* error) {
  auto fail = [&](PlatformError::Kind kind, int code, const QString& what, const QDBusMessage& reply) {
    if (error) *error = sessionError(kind, code, what + QStringLiteral(": ") + reply.errorMessage());
    return nullptr;
  };
  std::unique_ptr<MutterRemoteSession> session(new MutterRemoteSession());
  session->area_ = area;
  QDBusConnection& bus = session->bus_;
  if (!bus.isConnected()) {
    if (error) *error = sessionError(PlatformError::Kind::unavailable, -1, QStringLiteral("no session bus"));
    return nullptr;
  }
  QDBusMessage reply;
  QVariantMap castProperties;
  if (input == Input::pointerAndKeyboard) {
    reply = callBlocking(bus, kRemoteService, kRemotePath, QStringLiteral("org.gnome.Mutter.RemoteDesktop"),
                         QStringLiteral("CreateSession"));
    if (reply.type() != QDBusMessage::ReplyMessage)
      return fail(PlatformError::Kind::unavailable, -2, QStringLiteral("mutter made no remote-desktop session"), reply);
    session->remotePath_ = reply.arguments().value(0).value<QDBusObjectPath>().path();
    reply = callBlocking(bus, kRemoteService, session->remotePath_, QStringLiteral("org.freedesktop.DBus.Properties"),
                         QStringLiteral("Get"), {kRemoteSession, QStringLiteral("SessionId")});
    const QString sessionId = reply.arguments().value(0).value<QDBusVariant>().variant().toString();
    if (reply.type() != QDBusMessage::ReplyMessage || sessionId.isEmpty())
      return fail(PlatformError::Kind::failed, -3, QStringLiteral("the remote-desktop session has no id"), reply);
    castProperties.insert(QStringLiteral("remote-desktop-session-id"), sessionId);
  }

  reply = callBlocking(bus, kCastService, kCastPath, QStringLiteral("org.gnome.Mutter.ScreenCast"),
                       QStringLiteral("CreateSession"), {castProperties});
  if (reply.type() != QDBusMessage::ReplyMessage)
    return fail(PlatformError::Kind::unavailable, -4, QStringLiteral("mutter made no screen-cast session"), reply);
  session->castPath_ = reply.arguments().value(0).value<QDBusObjectPath>().path();
  reply = callBlocking(bus, kCastService, session->castPath_, kCastSession, QStringLiteral("RecordArea"),
                       {area.x(), area.y(), area.width(), area.height(),
                        QVariantMap{{QStringLiteral("cursor-mode"), QVariant::fromValue(kCursorHidden)}}});
  if (reply.type() != QDBusMessage::ReplyMessage)
    return fail(PlatformError::Kind::failed, -5, QStringLiteral("mutter does not record the area"), reply);
  session->streamPath_ = reply.arguments().value(0).value<QDBusObjectPath>().path();

  // Connected before the start: the node is named while the sessions start. Any sender: Qt would
  // drop a signal that comes before it has looked up who owns the service's name.
  NodeCatcher catcher;
  if (waitForNode && !bus.connect(QString(), session->streamPath_, kCastStream, QStringLiteral("PipeWireStreamAdded"),
                                  &catcher, SLOT(onAdded(uint)))) {
    if (error) *error = sessionError(PlatformError::Kind::failed, -6, QStringLiteral("cannot listen to the stream"));
    return nullptr;
  }
  // A linked screen-cast session starts with its remote-desktop session.
  reply = session->remotePath_.isEmpty()
              ? callBlocking(bus, kCastService, session->castPath_, kCastSession, QStringLiteral("Start"))
              : callBlocking(bus, kRemoteService, session->remotePath_, kRemoteSession, QStringLiteral("Start"));
  if (reply.type() != QDBusMessage::ReplyMessage)
    return fail(PlatformError::Kind::failed, -7, QStringLiteral("the screen-cast session did not start"), reply);
  session->started_ = true;
  if (waitForNode) {
    if (!catcher.node) {
      QTimer::singleShot(kNodeTimeoutMs, &catcher.loop, &QEventLoop::quit);
      catcher.loop.exec();
    }
    bus.disconnect(QString(), session->streamPath_, kCastStream, QStringLiteral("PipeWireStreamAdded"), &catcher,
                   SLOT(onAdded(uint)));
    if (!catcher.node) {
      if (error)
        *error = sessionError(PlatformError::Kind::failed, -8, QStringLiteral("mutter named no PipeWire stream"));
      return nullptr;
    }
    session->nodeId_ = *catcher.node;
  }
  return session;
}

MutterRemoteSession::~MutterRemoteSession() {
  // Stopping the remote-desktop session ends the screen-cast session linked to it; one that never
  // started, or has none, is ended alone.
  if (!remotePath_.isEmpty()) {
    QDBusMessage stop =
        QDBusMessage::createMethodCall(kRemoteService, remotePath_, kRemoteSession, QStringLiteral("Stop"));
    bus_.call(stop, QDBus::Block, 3000);
  }
  if ((!started_ || remotePath_.isEmpty()) && !castPath_.isEmpty()) {
    QDBusMessage stop = QDBusMessage::createMethodCall(kCastService, castPath_, kCastSession, QStringLiteral("Stop"));
    bus_.call(stop, QDBus::Block, 3000);
  }
}

void MutterRemoteSession::notify(const QString& method, const QList<QVariant>& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(kRemoteService, remotePath_, kRemoteSession, method);
  message.setArguments(arguments);
  bus_.send(message);
}

void MutterRemoteSession::movePointer(QPointF inArea) {
  notify(QStringLiteral("NotifyPointerMotionAbsolute"), {streamPath_, inArea.x(), inArea.y()});
}

void MutterRemoteSession::scrollDiscrete(int steps) {
  notify(QStringLiteral("NotifyPointerAxisDiscrete"), {QVariant::fromValue(kAxisVertical), steps});
}

void MutterRemoteSession::leftButton(bool pressed) {
  constexpr std::int32_t kButtonLeft = 0x110;  // BTN_LEFT of linux/input-event-codes.h
  notify(QStringLiteral("NotifyPointerButton"), {kButtonLeft, pressed});
}

void MutterRemoteSession::keysym(std::uint32_t keysym, bool pressed) {
  notify(QStringLiteral("NotifyKeyboardKeysym"), {QVariant::fromValue(keysym), pressed});
}

}  // namespace rollagram::platform::wayland

#include "mutter_session.moc"
