#include "app/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include "core/log.h"

namespace rollagram::app {

namespace {

constexpr int kMaxCommandBytes = 4096;

// A folder only this user may use: created 0700, refused when someone else owns it or others
// can write into it.
bool ensurePrivateFolder(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

QString displayTag() {
  QString display = qEnvironmentVariable("DISPLAY", QStringLiteral("none"));
  for (QChar& c : display) {
    if (!c.isLetterOrNumber() && c != QLatin1Char('.')) c = QLatin1Char('_');
  }
  return display;
}

}  // namespace

bool peerIsSameUser(qintptr socketDescriptor) {
  struct ucred credentials {};
  socklen_t length = sizeof credentials;
  if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == ::getuid();
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath() {
  QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (base.isEmpty() || !QFileInfo(base).isDir()) {
    base = QDir::tempPath() + QStringLiteral("/rollagram-") + QString::number(::getuid());
    ensurePrivateFolder(base);
  }
  return base + QStringLiteral("/rollagram-") + displayTag() + QStringLiteral(".sock");
}

bool SingleInstance::forward(const QString& command, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(socketPath_);
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(command.toUtf8() + '\n');
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(timeoutMs)) return false;
  }
  return socket.readLine().trimmed() == "ok";
}

bool SingleInstance::listen() {
  const QString folder = QFileInfo(socketPath_).absolutePath();
  if (!ensurePrivateFolder(folder) && folder != qEnvironmentVariable("XDG_RUNTIME_DIR")) {
    core::Log::system(QStringLiteral("[rollagram] single instance: refusing folder %1").arg(folder));
    return false;
  }
  {
    // A socket that answers belongs to a running instance; one that does not is left over.
    QLocalSocket probe;
    probe.connectToServer(socketPath_);
    if (probe.waitForConnected(500)) return false;
  }
  QLocalServer::removeServer(socketPath_);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(socketPath_)) {
    core::Log::system(QStringLiteral("[rollagram] single instance: cannot listen on %1: %2")
                          .arg(socketPath_, server_->errorString()));
    server_.reset();
    return false;
  }
  connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
  return true;
}

void SingleInstance::acceptConnections() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    if (!peerIsSameUser(socket->socketDescriptor())) {
      core::Log::system(QStringLiteral("[rollagram] single instance: refused a connection from another user"));
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxCommandBytes) socket->abort();
        return;
      }
      const QString command = QString::fromUtf8(socket->readLine(kMaxCommandBytes)).trimmed();
      socket->write("ok\n");
      socket->flush();
      socket->disconnectFromServer();
      if (onCommand) onCommand(command);
    });
  }
}

}  // namespace rollagram::app
