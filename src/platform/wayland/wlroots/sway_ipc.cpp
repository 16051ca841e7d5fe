#include "platform/wayland/wlroots/sway_ipc.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <cerrno>
#include <cstring>

namespace rollagram::platform::wayland {

namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::size_t kHeaderBytes = sizeof kMagic + 8;

bool writeAll(int fd, const char* data, std::size_t bytes) {
  while (bytes > 0) {
    const ssize_t written = ::send(fd, data, bytes, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    bytes -= static_cast<std::size_t>(written);
  }
  return true;
}

bool readAll(int fd, char* data, std::size_t bytes) {
  while (bytes > 0) {
    const ssize_t got = ::read(fd, data, bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    bytes -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

std::string SwayIpc::socketPath() {
  if (const char* named = std::getenv("SWAYSOCK"); named != nullptr && *named != '\0') return named;
  // sway names its socket sway-ipc.UID.PID.sock in the runtime folder; a stale one fails to connect.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr) return {};
  const QDir dir(QString::fromLocal8Bit(runtime));
  for (const QString& name : dir.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System, QDir::Time)) {
    const std::string path = dir.filePath(name).toStdString();
    if (SwayIpc::connect(path, nullptr)) return path;
  }
  return {};
}

std::unique_ptr<SwayIpc> SwayIpc::connect(const std::string& path, std::string* error) {
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    if (error) *error = "no sway IPC socket (SWAYSOCK is not set)";
    return nullptr;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = std::string("socket: ") + std::strerror(errno);
    return nullptr;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (error) *error = "cannot reach sway's IPC socket " + path + ": " + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<SwayIpc>(new SwayIpc(fd));
}

SwayIpc::~SwayIpc() {
  if (fd_ >= 0) close(fd_);
}

bool SwayIpc::send(std::uint32_t type, const QByteArray& payload) {
  char header[kHeaderBytes];
  std::memcpy(header, kMagic, sizeof kMagic);
  const auto length = static_cast<std::uint32_t>(payload.size());
  std::memcpy(header + sizeof kMagic, &length, 4);
  std::memcpy(header + sizeof kMagic + 4, &type, 4);
  return writeAll(fd_, header, sizeof header) && writeAll(fd_, payload.constData(), payload.size());
}

std::optional<SwayIpc::Message> SwayIpc::read() {
  char header[kHeaderBytes];
  if (!readAll(fd_, header, sizeof header) || std::memcmp(header, kMagic, sizeof kMagic) != 0) return std::nullopt;
  std::uint32_t length = 0;
  Message message;
  std::memcpy(&length, header + sizeof kMagic, 4);
  std::memcpy(&message.type, header + sizeof kMagic + 4, 4);
  QByteArray body(static_cast<qsizetype>(length), Qt::Uninitialized);
  if (!readAll(fd_, body.data(), length)) return std::nullopt;
  message.body = QJsonDocument::fromJson(body);
  return message;
}

std::optional<QJsonDocument> SwayIpc::request(Type type, const QByteArray& payload) {
  if (!send(type, payload)) return std::nullopt;
  for (;;) {
    std::optional<Message> message = read();
    if (!message) return std::nullopt;
    if ((message->type & kEventBit) == 0) return message->body;
  }
}

bool SwayIpc::command(const QString& commands, QString* error) {
  const std::optional<QJsonDocument> reply = request(runCommand, commands.toUtf8());
  if (!reply) {
    if (error) *error = QStringLiteral("sway's IPC connection broke");
    return false;
  }
  for (const QJsonValue& outcome : reply->array()) {
    if (outcome.toObject().value(QStringLiteral("success")).toBool()) continue;
    if (error) *error = outcome.toObject().value(QStringLiteral("error")).toString();
    return false;
  }
  return true;
}

}  // namespace rollagram::platform::wayland
