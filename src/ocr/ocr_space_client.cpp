#include "ocr/ocr_space_client.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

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

void finish(core::Scheduler& scheduler, RecognitionCompletion completion, std::optional<QString> text) {
  scheduler.post([completion = std::move(completion), text = std::move(text)]() {
    if (completion) completion(text);
  });
}

}  // namespace

void postOcrSpaceUpload(const QByteArray& jpeg, const OcrSpaceUpload& upload, RecognitionCompletion completion,
                        core::Scheduler& scheduler) {
  const QByteArray boundary = newBoundary();
  const QNetworkRequest request = ocrSpaceRequest(upload.url, boundary, upload.apiKey, upload.timeoutMs);
  QNetworkReply* reply = networkAccess()->post(request, multipartBody(jpeg, boundary));
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, completion = std::move(completion), &scheduler]() {
    reply->deleteLater();
    const bool transportError = isTransportError(*reply);
    const QByteArray data = transportError ? QByteArray() : reply->readAll();
    std::optional<QString> text = transportError ? std::nullopt : parseOcrSpaceReply(data);
    if (text) {
      core::Log::system(core::format("[rollagram] OCR.space: %d chars", static_cast<int>(text->size())));
    } else {
      const QString why = transportError ? transportErrorText(*reply) : QStringLiteral("nil");
      core::Log::system(core::format("[rollagram] OCR.space: error=%s", qUtf8Printable(why)));
    }
    finish(scheduler, completion, std::move(text));
  });
}

void recognizeWithOCRSpace(const QImage& image, RecognitionCompletion completion, core::Scheduler& scheduler,
                           int timeoutMs) {
  const std::optional<QByteArray> jpeg = encodeUpload(image);
  if (!jpeg) {
    finish(scheduler, std::move(completion), std::nullopt);
    return;
  }
  const QUrl url(core::Settings::shared().ocrSpaceURL());
  readApiKey([jpeg = *jpeg, url, timeoutMs, completion = std::move(completion), &scheduler](QString key) {
    postOcrSpaceUpload(jpeg, OcrSpaceUpload{url, key, timeoutMs}, completion, scheduler);
  });
}

}  // namespace rollagram::ocr
