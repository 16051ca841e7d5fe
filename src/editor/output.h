#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <memory>

#include "core/image_formats.h"
#include "core/settings.h"

class QClipboard;
class QMimeData;

namespace rollagram::editor {

inline constexpr double jpegQuality = 0.9;

// The image drawn over opaque white, without alpha (the same pixels when it has no transparent
// ones); null when the bitmap cannot be made.
using core::flattenOnWhite;
// PNG of the flattened image; empty when it cannot be made.
QByteArray pngData(const QImage& image);
// JPEG with quality 0.0–1.0 of the flattened image (the image itself if flattening fails); empty
// for an image JPEG cannot hold (core::jpegRefusal).
QByteArray jpegData(const QImage& image, double quality);
// A PDF of the image flattened on white and stored losslessly, one pixel per point: one page
// whose media box is the pixel size, or consecutive pages for an image taller than a PDF page
// may be (core::writePdf).
QByteArray pdfData(const QImage& image);

// "rollagram_" followed by the Unix time in whole seconds.
QString proposedFileName(qint64 unixSeconds);
QString proposedFileName();

// Titles of the save panel's format pop-up, by `defaultFormat` index.
QString formatTitle(core::ImageFormat format);
// The file extension a format is saved with (without the dot).
QString formatExtension(core::ImageFormat format);
// The format a file name asks for by its extension (.png, .jpg, .jpeg, .pdf, any case), or
// `fallback` (the chosen filter) when it has none of them.
core::ImageFormat formatForFileName(const QString& path, core::ImageFormat fallback);

// Writes the image to `path` in the format and logs the outcome. The file is replaced only once
// it is complete, so a failed write leaves whatever was there before. Returns whether it was
// written; when not, `problem` gets one line that tells the user why.
bool writePDF(const QImage& image, const QString& path);
bool writeImageFile(const QImage& image, const QString& path, core::ImageFormat format, QString* problem = nullptr);

// Clipboard contents for an image: its PNG data as image/png only; null when no PNG could be made.
std::unique_ptr<QMimeData> pngMimeData(const QImage& image);
// What a drag of the image carries: its PNG data, and a temporary PNG file (created exclusively in
// `folder`) as a URL for drop targets that take files. Null when no PNG could be made.
std::unique_ptr<QMimeData> dragMimeData(const QImage& image, const QString& folder);
// Puts the image on the clipboard as PNG and logs it; returns whether it did.
bool copyImageToClipboard(const QImage& image, QClipboard* clipboard);

}  // namespace rollagram::editor
