#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

namespace rollagram::support {

// PDF files as the desktop's readers see them: poppler (pdfinfo, pdftoppm; the library behind
// Evince and Okular) and MuPDF (mutool), each run as its own program.
enum class PdfReader { poppler, mupdf };
const char* pdfReaderName(PdfReader reader);

// The size of every page in points, as pdfinfo reports it; nothing when it cannot read the file.
std::optional<std::vector<QSizeF>> pdfPageSizes(const QString& pdf);

// Every page drawn by `reader` at one pixel per point, in order; nothing when the reader refuses
// the file or a page (the reason goes to `error`).
std::optional<std::vector<QImage>> renderPdfPages(PdfReader reader, const QString& pdf, QString* error = nullptr);

// The pages one under another (all as wide as the first), as one image.
QImage stackedPages(const std::vector<QImage>& pages);

}  // namespace rollagram::support
