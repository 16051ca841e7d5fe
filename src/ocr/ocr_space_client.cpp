#include "ocr/ocr_space_client.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "core/log.h"
#include "core/settings.h"
#include "ocr/api_key.h"

namespace rollagram::ocr {

namespace {

// One manager for the program, like a shared session; it goes with the application object.
QNetworkAccessManager* networkAccess() {
  static QPointer<QNetworkAccessManager> manager;
  if (!manager) manager = new QNetworkAccessManager(QCoreApplication::instance());
  return manager;
}

// A reply that never reached the service, as opposed to one the service answered with an HTTP
// error status (whose body is still read, as the status code is not examined).
bool isTransportError(const QNetworkReply& reply) {
  const QNetworkReply::NetworkError error = reply.error();
  if (error == QNetworkReply::NoError) return false;
  return error < QNetworkReply::ContentAccessDenied ||
         !reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

QString transportErrorText(const QNetworkReply& reply) {
  // Qt reports its transfer timeout as a cancelled operation; say what happened.
  if (reply.error() == QNetworkReply::OperationCanceledError) return QStringLiteral("The request timed out.");
  return reply.errorString();
}

QString hostOf(const QUrl& url) {
  return url.port() >= 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) : url.host();
}

// Why the exchange was ended on our side before Qt finished it.
enum class Cutoff { none, tooLarge, redirectElsewhere };

struct Exchange {
  Cutoff cutoff = Cutoff::none;
  QUrl redirectTarget;
};

// The key may follow a redirect on the same host (also from http up to https), nowhere else: a
// name is a host of its own even when it resolves to the same address.
bool mayFollow(const QUrl& from, const QUrl& to) {
  if (to.host().compare(from.host(), Qt::CaseInsensitive) != 0) return false;
  if (to.scheme() == from.scheme()) return to.port(-1) == from.port(-1);
  return from.scheme() == QLatin1String("http") && to.scheme() == QLatin1String("https");
}

QString cutoffLogText(const Exchange& exchange) {
  if (exchange.cutoff == Cutoff::tooLarge)
    return QStringLiteral("The reply was larger than %1 MB.").arg(kMaxOcrSpaceReplyBytes / (1024 * 1024));
  return QStringLiteral("Redirect to another host refused.");
}

QString cutoffFailureText(const QUrl& origin, const Exchange& exchange) {
  if (exchange.cutoff == Cutoff::tooLarge) {
    return QStringLiteral("The service at %1 sent more than %2 MB; the reply was dropped.")
        .arg(hostOf(origin))
        .arg(kMaxOcrSpaceReplyBytes / (1024 * 1024));
  }
  return QStringLiteral("The service at %1 redirected to %2, another host; the request was not sent there.")
      .arg(hostOf(origin), hostOf(exchange.redirectTarget));
}

// Why the service gave no text, for the user: the transport failure, or what the service said.
QString failureText(const QNetworkReply& reply, bool transportError, const QByteArray& data, int timeoutMs) {
  const QString host = hostOf(reply.url());
  if (transportError) {
    switch (reply.error()) {
      case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("The service at %1 refused the connection.").arg(host);
      case QNetworkReply::HostNotFoundError:
        return QStringLiteral("The host %1 was not found; is the computer online?").arg(reply.url().host());
      case QNetworkReply::OperationCanceledError:
      case QNetworkReply::TimeoutError:
        return QStringLiteral("The service at %1 did not answer within %2 seconds.").arg(host).arg(timeoutMs / 1000.0);
      default:
        return QStringLiteral("The service at %1 could not be reached: %2").arg(host, reply.errorString());
    }
  }
  // The service's own words when it gives any ("The API key is invalid", "E101: ...").
  QString message;
  const QJsonValue error = QJsonDocument::fromJson(data).object().value(QStringLiteral("ErrorMessage"));
  if (error.isString()) message = error.toString();
  if (error.isArray()) {
    QStringList parts;
    for (const QJsonValue& part : error.toArray()) {
      if (part.isString()) parts << part.toString();
    }
    message = parts.join(QLatin1Char(' '));
  }
  message = message.simplified();
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid() && status.toInt() >= 400) {
    const QString reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    QString answer = QStringLiteral("The service at %1 answered HTTP %2").arg(host).arg(status.toInt());
    if (!reason.isEmpty()) answer += QLatin1Char(' ') + reason;
    return message.isEmpty() ? answer + QLatin1Char('.') : answer + QStringLiteral(": ") + message;
  }
  if (!message.isEmpty()) return QStringLiteral("The service reported: %1").arg(message);
  return QStringLiteral("The service at %1 sent a reply without text results.").arg(host);
}

void finish(core::Scheduler& scheduler, RecognitionCompletion completion, Recognition recognition) {
  scheduler.post([completion = std::move(completion), recognition = std::move(recognition)]() {
    if (completion) completion(recognition);
  });
}

}  // namespace

void postOcrSpaceUpload(const QByteArray& jpeg, const OcrSpaceUpload& upload, RecognitionCompletion completion,
                        core::Scheduler& scheduler) {
  const QByteArray boundary = newBoundary();
  const QNetworkRequest request = ocrSpaceRequest(upload.url, boundary, upload.apiKey, upload.timeoutMs);
  QNetworkReply* reply = networkAccess()->post(request, multipartBody(jpeg, boundary));
  const int timeoutMs = upload.timeoutMs;
  const QUrl origin = upload.url;
  auto exchange = std::make_shared<Exchange>();

  QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, origin, exchange](const QUrl& target) {
    if (mayFollow(origin, target)) {
      emit reply->redirectAllowed();
      return;
    }
    exchange->cutoff = Cutoff::redirectElsewhere;
    exchange->redirectTarget = target;
    reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, exchange](qint64 received, qint64 total) {
    if (exchange->cutoff != Cutoff::none) return;
    if (received > kMaxOcrSpaceReplyBytes || total > kMaxOcrSpaceReplyBytes) {
      exchange->cutoff = Cutoff::tooLarge;
      reply->abort();
    }
  });
  // Qt's transfer timeout restarts with every byte; a server sending a byte now and then would
  // hold the exchange open for ever without this deadline for the whole of it.
  auto* deadline = new QTimer(reply);
  deadline->setSingleShot(true);
  QObject::connect(deadline, &QTimer::timeout, reply, [reply]() { reply->abort(); });
  deadline->start(timeoutMs);

  QObject::connect(
      reply, &QNetworkReply::finished, reply,
      [reply, origin, exchange, completion = std::move(completion), timeoutMs, &scheduler]() {
        reply->deleteLater();
        if (exchange->cutoff != Cutoff::none) {
          core::Log::system(core::format("[rollagram] OCR.space: error=%s", qUtf8Printable(cutoffLogText(*exchange))));
          finish(scheduler, completion, Recognition::failed(cutoffFailureText(origin, *exchange)));
          return;
        }
        const bool transportError = isTransportError(*reply);
        const QByteArray data = transportError ? QByteArray() : reply->readAll();
        std::optional<QString> text = transportError ? std::nullopt : parseOcrSpaceReply(data);
        if (text) {
          core::Log::system(core::format("[rollagram] OCR.space: %d chars", static_cast<int>(text->size())));
          finish(scheduler, completion, Recognition(std::move(text)));
          return;
        }
        const QString why = transportError ? transportErrorText(*reply) : QStringLiteral("nil");
        core::Log::system(core::format("[rollagram] OCR.space: error=%s", qUtf8Printable(why)));
        finish(scheduler, completion, Recognition::failed(failureText(*reply, transportError, data, timeoutMs)));
      });
}

void recognizeWithOCRSpace(const QImage& image, RecognitionCompletion completion, core::Scheduler& scheduler,
                           int timeoutMs) {
  const std::optional<QByteArray> jpeg = encodeUpload(image);
  if (!jpeg) {
    finish(scheduler, std::move(completion), Recognition());
    return;
  }
  const QUrl url(core::Settings::shared().ocrSpaceURL());
  readApiKey([jpeg = *jpeg, url, timeoutMs, completion = std::move(completion), &scheduler](QString key) {
    postOcrSpaceUpload(jpeg, OcrSpaceUpload{url, key, timeoutMs}, completion, scheduler);
  });
}

}  // namespace rollagram::ocr
