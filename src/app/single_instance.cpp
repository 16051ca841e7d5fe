#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <cstring>

#include "core/log.h"
#include "platform/factory.h"

namespace rollagram::app {

namespace {

constexpr int kMaxCommandBytes = 4096;
constexpr int kIdleConnectionMs = 5000;

// A folder only this user may use: created 0700, refused when someone else owns it or others
// can write into it.
bool ensurePrivateFolder(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

// A folder where only this user can put a socket: ours, and nobody else may write in it. /tmp,
// or a folder another user made, is not.
bool isPrivateFolder(const QString& path) {
  struct stat info {};
  if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0022) == 0;
}

// One instance per display: the X display, or the Wayland socket of a native Wayland session (its
// name, or a digest of it when it is a path, which would not fit a socket's name).
QString displayTag() {
  QString display = qEnvironmentVariable("DISPLAY", QStringLiteral("none"));
  if (platform::sessionBackend() == "wayland") {
    display = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    if (display.contains(QLatin1Char('/'))) {
      display =
          QStringLiteral("wayland-") +
          QString::fromLatin1(QCryptographicHash::hash(display.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    }
  }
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

SingleInstance::~SingleInstance() {
  server_.reset();
  if (lockFd_ >= 0) ::close(lockFd_);
}

QString SingleInstance::defaultSocketPath() {
  QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!isPrivateFolder(base)) {
    // Another user may have made /tmp/rollagram-UID first: then a private folder in the home.
    base = QDir::tempPath() + QStringLiteral("/rollagram-") + QString::number(::getuid());
    if (!ensurePrivateFolder(base)) {
      const QString home = QDir::homePath() + QStringLiteral("/.cache");
      QDir().mkpath(home);
      base = home + QStringLiteral("/rollagram-run");
      ensurePrivateFolder(base);
    }
  }
  return base + QStringLiteral("/rollagram-") + displayTag() + QStringLiteral(".sock");
}

bool SingleInstance::forward(const QString& command, int timeoutMs) {
  // Requests and links go only to an instance of this user's: not to a socket someone else put
  // where ours would be.
  if (!isPrivateFolder(QFileInfo(socketPath_).absolutePath())) return false;
  QLocalSocket socket;
  socket.connectToServer(socketPath_);
  if (!socket.waitForConnected(timeoutMs)) return false;
  if (!peerIsSameUser(socket.socketDescriptor())) {
    core::Log::system(QStringLiteral("[rollagram] single instance: %1 belongs to another user").arg(socketPath_));
    return false;
  }
  socket.write(command.toUtf8() + '\n');
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(timeoutMs)) return false;
  }
  return socket.readLine().trimmed() == "ok";
}

bool SingleInstance::listen() {
  const QString folder = QFileInfo(socketPath_).absolutePath();
  if (!ensurePrivateFolder(folder)) {
    core::Log::system(QStringLiteral("[rollagram] single instance: refusing folder %1").arg(folder));
    return false;
  }
  // The lock decides which instance runs, atomically: two started at the same moment cannot both
  // win, and a running one that is slow to answer (or has every descriptor taken by idle
  // connections) does not lose its socket to a probe that timed out.
  if (lockFd_ < 0) {
    const QByteArray lockPath = QFile::encodeName(socketPath_ + QStringLiteral(".lock"));
    lockFd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
      core::Log::system(QStringLiteral("[rollagram] single instance: cannot open the lock: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
      return false;
    }
  }
  if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) return false;  // another instance holds it
  QLocalServer::removeServer(socketPath_);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(socketPath_)) {
    core::Log::system(QStringLiteral("[rollagram] single instance: cannot listen on %1: %2")
                          .arg(socketPath_, server_->errorString()));
    server_.reset();
    ::flock(lockFd_, LOCK_UN);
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
    // A connection that says nothing is closed, so idle ones cannot pile up.
    QTimer::singleShot(kIdleConnectionMs, socket, [socket] { socket->abort(); });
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
