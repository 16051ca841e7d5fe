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
  // Reads requests but never answers them.
  void stayQuiet() { quiet_ = true; }

  const std::vector<Request>& requests() const { return requests_; }

 private:
  void onConnection();

  QTcpServer server_;
  bool quiet_ = false;
  int status_ = 200;
  QByteArray body_;
  std::vector<Request> requests_;
};

}  // namespace rollagram::ocr::testing
