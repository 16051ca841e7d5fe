#pragma once

#include <QString>
#include <functional>
#include <optional>

class QClipboard;

namespace rollagram::ocr {

// What an engine hands back, always on the main thread: none when recognition failed, an empty
// text when it ran and found nothing.
using RecognitionCompletion = std::function<void(std::optional<QString> text)>;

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
