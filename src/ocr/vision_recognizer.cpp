#include "ocr/vision_recognizer.h"

#include <QStringList>

#include "core/log.h"
#include "ocr/tesseract_engine.h"

namespace rollagram::ocr {

std::optional<QString> recognizeWithVisionNow(const QImage& image) {
  const LineRecognition recognition = recognizeLines(image);
  if (recognition.error) {
    core::Log::system(core::format("[rollagram] OCR Vision: error=%s", qUtf8Printable(*recognition.error)));
    return std::nullopt;
  }
  core::Log::system(core::format("[rollagram] OCR Vision: %d observations from %dx%d",
                                 static_cast<int>(recognition.lines.size()), image.width(), image.height()));
  QStringList found;
  for (const QString& line : recognition.lines) {
    if (!line.isEmpty()) found << line;  // a line without text has no candidate
  }
  return found.join(QLatin1Char('\n'));
}

void recognizeWithVision(const QImage& image, RecognitionCompletion completion, core::Scheduler& scheduler) {
  scheduler.runInBackground(core::Pool::userInitiated, [image, completion = std::move(completion), &scheduler]() {
    std::optional<QString> text = recognizeWithVisionNow(image);
    scheduler.post([completion, text = std::move(text)]() {
      if (completion) completion(text);
    });
  });
}

}  // namespace rollagram::ocr
