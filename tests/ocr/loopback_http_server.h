#pragma once

#include <QByteArray>
#include <QMap>
#include <QTcpServer>
#include <QUrl>
#include <vector>

namespace rollagram::ocr::testing {

// A minimal HTTP/1.1 server on 127.0.0.1 in the test's own event loop: records each request as
// received and answers it with the configured reply, or not at all.
class LoopbackHttpServer : public QObject {
 public:
  struct Request {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
  };

  LoopbackHttpServer();

  QUrl url(const QString& path = QStringLiteral("/parse/image")) const;
  void reply(int status, const QByteArray& body);
  // Answers the next request with a redirect to `location` (status 301, 302, 307 or 308), those
  // after it as before.
  void redirect(int status, const QUrl& location);
  // Answers 200 with `body` but no Content-Length, the end marked by closing the connection.
  void replyUntilClose(const QByteArray& body);
  // Sends the head of a 200 reply promising `length` bytes, then one byte every `intervalMs`
  // until the client goes away, so no single wait for the next byte is ever long.
  void drip(qint64 length, int intervalMs);
  // Reads requests but never answers them.
  void stayQuiet() { quiet_ = true; }

  const std::vector<Request>& requests() const { return requests_; }

 private:
  void onConnection();

  QTcpServer server_;
  enum class Mode { answer, untilClose, drip };
  bool quiet_ = false;
  Mode mode_ = Mode::answer;
  int status_ = 200;
  QByteArray body_;
  int redirectStatus_ = 0;
  QByteArray location_;
  qint64 dripLength_ = 0;
  int dripIntervalMs_ = 0;
  std::vector<Request> requests_;
};

}  // namespace rollagram::ocr::testing
