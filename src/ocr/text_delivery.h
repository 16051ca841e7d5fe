#pragma once

#include <QString>
#include <functional>
#include <optional>

class QClipboard;

namespace rollagram::ocr {

// What an engine hands back, always on the main thread: the text (empty when the engine ran and
// found nothing), or none when recognition failed, with why when the engine can tell the user
// something better than "no text" (the online service could not be reached or refused).
struct Recognition {
  Recognition() = default;
  Recognition(std::nullopt_t) {}
  Recognition(QString found) : text(std::move(found)) {}
  Recognition(std::optional<QString> found) : text(std::move(found)) {}
  static Recognition failed(QString why) {
    Recognition recognition;
    recognition.failure = std::move(why);
    return recognition;
  }

  std::optional<QString> text;
  QString failure;  // one sentence for the user; empty when there is nothing to say
};
using RecognitionCompletion = std::function<void(Recognition recognition)>;

// True exactly when the user chose the online engine (ocr_engine == "OCR_SPACE"); any other
// value, or none, means the on-device engine.
bool usesOCRSpace();

// Line breaks inside paragraphs become spaces; paragraph breaks (two line feeds) stay.
// Carriage returns are left alone.
QString removeLineBreaks(const QString& text);

// Copies a found text to the clipboard as text/plain (line breaks removed when the user asked
// for it) and calls report(found) before returning. The clipboard is left alone when the text is
// none or empty, or when there is no clipboard to put it on. Main thread only.
void deliverRecognizedText(const std::optional<QString>& text, const std::function<void(bool found)>& report,
                           QClipboard* clipboard);

}  // namespace rollagram::ocr
