#include "ocr/ocr_space_request.h"

#include <QBuffer>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QUuid>
#include <algorithm>

namespace rollagram::ocr {

QSize uploadSize(const QSize& pixels) {
  if (pixels.width() <= 0 || pixels.height() <= 0) return {};
  const double scale =
      std::min({double(kMaxUploadSide) / pixels.width(), double(kMaxUploadSide) / pixels.height(), 1.0});
  return QSize(static_cast<int>(pixels.width() * scale), static_cast<int>(pixels.height() * scale));
}

std::optional<QByteArray> encodeUpload(const QImage& image) {
  const QSize size = uploadSize(image.size());
  if (image.isNull() || size.isEmpty()) return std::nullopt;
  const QImage scaled =
      size == image.size() ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (scaled.isNull()) return std::nullopt;
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(kUploadJpegQuality);
  if (!writer.write(scaled) || jpeg.isEmpty()) return std::nullopt;
  return jpeg;
}

QByteArray newBoundary() {
  return QByteArrayLiteral("----rollagram") + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
}

QByteArray multipartBody(const QByteArray& jpeg, const QByteArray& boundary) {
  const QByteArray crlf = QByteArrayLiteral("\r\n");
  const QByteArray delimiter = QByteArrayLiteral("--") + boundary + crlf;
  QByteArray body;
  body.reserve(jpeg.size() + 1024);
  body += delimiter;
  body += QByteArrayLiteral("Content-Disposition: form-data; name=\"file\"; filename=\"ocr.jpg\"") + crlf;
  body += QByteArrayLiteral("Content-Type: image/jpeg") + crlf + crlf;
  body += jpeg + crlf;
  const std::pair<const char*, const char*> fields[] = {
      {"language", "chs"}, {"isOverlayRequired", "false"}, {"scale", "true"}, {"isTable", "true"}};
  for (const auto& [name, value] : fields) {
    body += delimiter;
    body += QByteArrayLiteral("Content-Disposition: form-data; name=\"") + name + "\"" + crlf + crlf;
    body += QByteArray(value) + crlf;
  }
  body += QByteArrayLiteral("--") + boundary + QByteArrayLiteral("--") + crlf;
  return body;
}

QNetworkRequest ocrSpaceRequest(const QUrl& url, const QByteArray& boundary, const QString& apiKey, int timeoutMs) {
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("multipart/form-data; boundary=") + boundary);
  request.setRawHeader(QByteArrayLiteral("apikey"), apiKey.toUtf8());
  request.setTransferTimeout(timeoutMs);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  return request;
}

std::optional<QString> parseOcrSpaceReply(const QByteArray& data) {
  if (data.isEmpty()) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(data, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonValue results = document.object().value(QStringLiteral("ParsedResults"));
  if (!results.isArray()) return std::nullopt;
  QStringList texts;
  const QJsonArray entries = results.toArray();
  if (!std::all_of(entries.begin(), entries.end(), [](const QJsonValue& entry) { return entry.isObject(); })) {
    return std::nullopt;
  }
  for (const QJsonValue& entry : entries) {
    const QJsonValue text = entry.toObject().value(QStringLiteral("ParsedText"));
    if (text.isString()) texts << text.toString();
  }
  QString joined = texts.join(QLatin1Char('\n'));
  joined.remove(QLatin1Char('\r'));
  return joined.trimmed();
}

}  // namespace rollagram::ocr
