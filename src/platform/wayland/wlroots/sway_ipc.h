#pragma once

#include <QJsonDocument>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace rollagram::platform::wayland {

// A client of sway's IPC socket (the i3 IPC protocol): commands, the window tree, outputs, and
// subscriptions to events. One thread at a time.
class SwayIpc {
 public:
  enum Type : std::uint32_t {
    runCommand = 0,
    subscribe = 2,
    getOutputs = 3,
    getTree = 4,
    getVersion = 7,
  };
  static constexpr std::uint32_t kEventBit = 0x80000000u;
  static constexpr std::uint32_t kBindingEvent = kEventBit | 5;

  // The socket named by SWAYSOCK, or else the one sway made in XDG_RUNTIME_DIR; empty when none.
  static std::string socketPath();
  static std::unique_ptr<SwayIpc> connect(const std::string& path, std::string* error);
  ~SwayIpc();
  SwayIpc(const SwayIpc&) = delete;
  SwayIpc& operator=(const SwayIpc&) = delete;

  // Sends a message and reads its reply (events that arrive first are skipped); nothing when the
  // connection broke.
  std::optional<QJsonDocument> request(Type type, const QByteArray& payload = {});
  // Runs sway commands; true when every one succeeded, else the first error in *error.
  bool command(const QString& commands, QString* error = nullptr);

  struct Message {
    std::uint32_t type = 0;
    QJsonDocument body;
  };
  // Reads the next message; nothing when the connection broke. Blocks.
  std::optional<Message> read();
  int fd() const { return fd_; }

 private:
  explicit SwayIpc(int fd) : fd_(fd) {}
  bool send(std::uint32_t type, const QByteArray& payload);

  int fd_ = -1;
};

}  // namespace rollagram::platform::wayland
