#include "platform/wayland/portal/portal_request.h"

#include <unistd.h>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <atomic>

namespace rollagram::platform::wayland {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

PlatformError portalError(PlatformError::Kind kind, int code, const QString& message) {
  return PlatformError{kind, QStringLiteral("DesktopPortal"), code, message};
}

// Receives the Response signal of one request.
class ResponseWaiter final : public QObject {
  Q_OBJECT

 public:
  QEventLoop loop;
  std::optional<uint> response;
  QVariantMap results;

 public slots:
  void onResponse(uint code, const QVariantMap& values) {
    response = code;
    results = values;
    loop.quit();
  }
};

QString newToken() {
  static std::atomic<unsigned> counter{0};
  return QStringLiteral("rollagram%1_%2").arg(getpid()).arg(++counter);
}

// Where the portal puts the request object for `token`: known before the call, so the Response
// cannot be missed by subscribing too late.
QString requestPath(const QDBusConnection& bus, const QString& token) {
  QString sender = bus.baseService().mid(1);
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  return kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

}  // namespace

PortalResult callPortal(const QDBusConnection& bus, const QString& portal, const QString& method,
                        const QVariantList& arguments, QVariantMap options, int timeoutMs) {
  PortalResult result;
  if (!bus.isConnected()) {
    result.error = portalError(PlatformError::Kind::failed, -1,
                               QStringLiteral("no D-Bus session bus: the desktop portal cannot be reached"));
    return result;
  }
  QDBusConnection connection(bus);
  const QString token = newToken();
  options.insert(QStringLiteral("handle_token"), token);
  ResponseWaiter waiter;
  QString path = requestPath(connection, token);
  connection.connect(kService, path, kRequestInterface, QStringLiteral("Response"), &waiter,
                     SLOT(onResponse(uint, QVariantMap)));

  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.portal.") + portal, method);
  call.setArguments(QVariantList(arguments) << options);
  const QDBusReply<QDBusObjectPath> handle = connection.call(call, QDBus::Block, 30000);
  if (!handle.isValid()) {
    connection.disconnect(kService, path, kRequestInterface, QStringLiteral("Response"), &waiter,
                          SLOT(onResponse(uint, QVariantMap)));
    result.error = portalError(
        PlatformError::Kind::failed, -2,
        QStringLiteral("the desktop portal refused %1.%2: %3").arg(portal, method, handle.error().message()));
    return result;
  }
  // Portals older than the handle_token convention put the request elsewhere.
  if (handle.value().path() != path && !waiter.response) {
    connection.disconnect(kService, path, kRequestInterface, QStringLiteral("Response"), &waiter,
                          SLOT(onResponse(uint, QVariantMap)));
    path = handle.value().path();
    connection.connect(kService, path, kRequestInterface, QStringLiteral("Response"), &waiter,
                       SLOT(onResponse(uint, QVariantMap)));
  }
  if (!waiter.response) {
    QTimer::singleShot(timeoutMs, &waiter.loop, &QEventLoop::quit);
    waiter.loop.exec();
  }
  connection.disconnect(kService, path, kRequestInterface, QStringLiteral("Response"), &waiter,
                        SLOT(onResponse(uint, QVariantMap)));
  if (!waiter.response) {
    // Withdraw the request, so a dialog the user has not answered goes away.
    connection.call(QDBusMessage::createMethodCall(kService, path, kRequestInterface, QStringLiteral("Close")),
                    QDBus::NoBlock);
    result.error = portalError(PlatformError::Kind::failed, -3,
                               QStringLiteral("the desktop portal did not answer %1.%2 within %3 s")
                                   .arg(portal, method)
                                   .arg(timeoutMs / 1000));
    return result;
  }
  switch (*waiter.response) {
    case 0:
      result.results = waiter.results;
      break;
    case 1:
      result.error = portalError(PlatformError::Kind::failed, 1,
                                 QStringLiteral("%1 was cancelled in the desktop's dialog").arg(portal));
      break;
    default:
      result.error = portalError(PlatformError::Kind::failed, 2,
                                 QStringLiteral("the desktop portal refused %1.%2").arg(portal, method));
      break;
  }
  return result;
}

unsigned portalVersion(const QDBusConnection& bus, const QString& portal) {
  if (!bus.isConnected()) return 0;
  QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << QStringLiteral("org.freedesktop.portal.") + portal << QStringLiteral("version");
  // The first call may start the portal and its backends (seen taking over 10 s on a busy machine).
  const QDBusReply<QDBusVariant> reply = QDBusConnection(bus).call(get, QDBus::Block, 30000);
  if (!reply.isValid()) return 0;
  return reply.value().variant().toUInt();
}

}  // namespace rollagram::platform::wayland

#include "portal_request.moc"
