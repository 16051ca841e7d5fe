#pragma once

#include <QStringList>
#include <QTextStream>

namespace rollagram::ocr {

// `rollagram ocr FILE|--region X,Y,W,H [--engine tesseract|ocrspace]`
//
// Recognizes the text of an image file, or of a screen region (top-left screen pixels) grabbed
// from the X display, and prints it on `out`. Without --engine the engine chosen in the settings
// is used. Status 0 when text was found, 2 on bad arguments or an unreadable file, 1 when
// recognition failed or found no text; every error is one line on `err`.
int runOcrCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace rollagram::ocr
