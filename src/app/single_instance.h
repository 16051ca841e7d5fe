#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

namespace rollagram::app {

// One tray application per user and display. The first process listens on a socket only its
// user can reach; later processes hand their command (a flow name or a rollagram:// link) to it
// and exit.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // `socketPath` empty: the default path for this user and display.
  explicit SingleInstance(QString socketPath = QString(), QObject* parent = nullptr);
  ~SingleInstance() override;

  // $XDG_RUNTIME_DIR/rollagram-<display>.sock, or in a private folder under /tmp (or in the home)
  // when the runtime folder is not set, or is not this user's own and closed to others.
  static QString defaultSocketPath();

  // Sends the command to a running instance; true when it acknowledged it.
  bool forward(const QString& command, int timeoutMs = 3000);
  // Starts listening. False when another instance runs (holds the lock beside the socket) or the
  // socket cannot be made.
  bool listen();
  const QString& socketPath() const { return socketPath_; }

  // Called on the main thread for each command a later process forwarded.
  std::function<void(const QString& command)> onCommand;

 private:
  void acceptConnections();

  QString socketPath_;
  std::unique_ptr<QLocalServer> server_;
  int lockFd_ = -1;  // held (flock) while this instance runs
};

// True when the peer at the other end of a connected Unix socket runs as this user.
bool peerIsSameUser(qintptr socketDescriptor);

}  // namespace rollagram::app
