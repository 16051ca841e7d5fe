#pragma once

#include <QByteArray>
#include <QImage>
#include <QNetworkRequest>
#include <QSize>
#include <QString>
#include <QUrl>
#include <optional>

namespace rollagram::ocr {

// The service reads images of at most this many pixels on a side.
inline constexpr int kMaxUploadSide = 4096;
inline constexpr int kUploadJpegQuality = 85;
// The whole exchange, not only each wait for the next byte, ends after this long.
inline constexpr int kOcrSpaceTimeoutMs = 30'000;
// A text reply is a few kilobytes; more than this is not read.
inline constexpr qint64 kMaxOcrSpaceReplyBytes = 4 * 1024 * 1024;

// The uploaded size: scaled down (never up) to fit kMaxUploadSide, each side truncated.
QSize uploadSize(const QSize& pixels);

// The image scaled to uploadSize() and encoded as JPEG; none when it cannot be made.
std::optional<QByteArray> encodeUpload(const QImage& image);

// "----rollagram" and a new UUID in upper case.
QByteArray newBoundary();

// The multipart form body: the JPEG as "file" (ocr.jpg), then language=chs, isOverlayRequired=false,
// scale=true, isTable=true; CR LF line ends.
QByteArray multipartBody(const QByteArray& jpeg, const QByteArray& boundary);

// The POST request (the body is sent separately): Content-Type with the boundary, the apikey header
// and the transfer timeout. Redirects wait for the caller's consent (QNetworkReply::redirected),
// as the key must not follow one to another host.
QNetworkRequest ocrSpaceRequest(const QUrl& url, const QByteArray& boundary, const QString& apiKey,
                                int timeoutMs = kOcrSpaceTimeoutMs);

// The text of a service reply: the ParsedText strings of the ParsedResults array joined by "\n",
// without carriage returns, trimmed; none when the reply is not JSON or has no ParsedResults array of objects.
std::optional<QString> parseOcrSpaceReply(const QByteArray& data);

}  // namespace rollagram::ocr
