#include "ocr/loopback_http_server.h"

#include <QHostAddress>
#include <QList>
#include <QTcpSocket>
#include <QTimer>

namespace rollagram::ocr::testing {

namespace {

// A whole request in `buffer`, or none yet.
std::optional<LoopbackHttpServer::Request> parseRequest(const QByteArray& buffer) {
  const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
  if (headerEnd < 0) return std::nullopt;
  const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
  LoopbackHttpServer::Request request;
  const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
  if (requestLine.size() >= 2) {
    request.method = requestLine[0];
    request.path = requestLine[1];
  }
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
  }
  const qsizetype length = request.headers.value("content-length", "0").toLongLong();
  if (buffer.size() < headerEnd + 4 + length) return std::nullopt;
  request.body = buffer.mid(headerEnd + 4, length);
  return request;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer() {
  server_.listen(QHostAddress::LocalHost, 0);
  connect(&server_, &QTcpServer::newConnection, this, &LoopbackHttpServer::onConnection);
}

QUrl LoopbackHttpServer::url(const QString& path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
}

void LoopbackHttpServer::reply(int status, const QByteArray& body) {
  quiet_ = false;
  mode_ = Mode::answer;
  status_ = status;
  body_ = body;
}

void LoopbackHttpServer::redirect(int status, const QUrl& location) {
  redirectStatus_ = status;
  location_ = location.toEncoded();
}

void LoopbackHttpServer::replyUntilClose(const QByteArray& body) {
  reply(200, body);
  mode_ = Mode::untilClose;
}

void LoopbackHttpServer::drip(qint64 length, int intervalMs) {
  reply(200, QByteArray());
  mode_ = Mode::drip;
  dripLength_ = length;
  dripIntervalMs_ = intervalMs;
}

namespace {

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 403:
      return "Forbidden";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Reply";
  }
}

}  // namespace

void LoopbackHttpServer::onConnection() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer]() {
      *buffer += socket->readAll();
      const std::optional<Request> request = parseRequest(*buffer);
      if (!request) return;
      buffer->clear();
      requests_.push_back(*request);
      if (quiet_) return;
      if (!location_.isEmpty()) {
        socket->write("HTTP/1.1 " + QByteArray::number(redirectStatus_) + " " + reasonPhrase(redirectStatus_) +
                      "\r\nLocation: " + location_ + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        location_.clear();
        return;
      }
      QByteArray response = "HTTP/1.1 " + QByteArray::number(status_) + " " + reasonPhrase(status_) + "\r\n";
      response += "Content-Type: application/json\r\nConnection: close\r\n";
      switch (mode_) {
        case Mode::answer:
          response += "Content-Length: " + QByteArray::number(body_.size()) + "\r\n\r\n" + body_;
          break;
        case Mode::untilClose:
          response += "\r\n" + body_;
          break;
        case Mode::drip: {
          response += "Content-Length: " + QByteArray::number(dripLength_) + "\r\n\r\n";
          socket->write(response);
          auto* timer = new QTimer(socket);
          connect(timer, &QTimer::timeout, socket, [socket]() { socket->write(" "); });
          timer->start(dripIntervalMs_);
          return;
        }
      }
      socket->write(response);
      socket->disconnectFromHost();
    });
  }
}

}  // namespace rollagram::ocr::testing
