#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

#include "core/scheduler.h"
#include "ocr/ocr_space_request.h"
#include "ocr/text_delivery.h"

namespace rollagram::ocr {

struct OcrSpaceUpload {
  QUrl url;
  QString apiKey;
  int timeoutMs = kOcrSpaceTimeoutMs;
};

// The online engine. On the calling (main) thread: scales and encodes the image, reads the API key
// (environment, then keyring) and posts it to the URL in the ocr_space_url setting. Calls completion
// once, on the main queue, with the service's text or none. Returns at once. `scheduler` must
// outlive the exchange. `timeoutMs` exists for tests; the program keeps the default.
void recognizeWithOCRSpace(const QImage& image, RecognitionCompletion completion, core::Scheduler& scheduler,
                           int timeoutMs = kOcrSpaceTimeoutMs);

// Posts an encoded JPEG as the service expects and parses the reply (with its log line). Main thread
// only: the exchange runs on the main thread's network manager.
void postOcrSpaceUpload(const QByteArray& jpeg, const OcrSpaceUpload& upload, RecognitionCompletion completion,
                        core::Scheduler& scheduler);

}  // namespace rollagram::ocr
