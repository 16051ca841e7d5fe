#include "ocr/loopback_http_server.h"

#include <QHostAddress>
#include <QList>
#include <QTcpSocket>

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
  status_ = status;
  body_ = body;
}

namespace {

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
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
      QByteArray response = "HTTP/1.1 " + QByteArray::number(status_) + " " + reasonPhrase(status_) + "\r\n";
      response += "Content-Type: application/json\r\nConnection: close\r\n";
      response += "Content-Length: " + QByteArray::number(body_.size()) + "\r\n\r\n" + body_;
      socket->write(response);
      socket->disconnectFromHost();
    });
  }
}

}  // namespace rollagram::ocr::testing
