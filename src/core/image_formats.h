#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

namespace rollagram::core {

// What every image file and clipboard image is made from: the image over opaque white, RGB32.
// An image without transparent pixels (every capture) is given back as the same pixels, not copied,
// so a tall result is never held twice for saving; otherwise a flattened copy, null when that
// bitmap cannot be made.
QImage flattenOnWhite(const QImage& image);
// True when no pixel of the image lets anything show through.
bool isOpaque(const QImage& image);

// libjpeg cannot describe an image with a side longer than this.
inline constexpr int jpegMaxSide = 65500;
// Why an image of this size cannot be a JPEG file (one line for the user); empty when it can.
QString jpegRefusal(QSize size);

// Pages longer than 200 inches are beyond what PDF readers take (Acrobat refuses them, MuPDF
// refuses pictures of more than 65 536 rows), so a taller image is laid out on consecutive pages.
inline constexpr int pdfMaxPagePoints = 14400;
// The image, flattened on white and stored losslessly, as a PDF: one pixel per point, on one page
// when it fits, otherwise on consecutive pages of pdfMaxPagePoints rows with the rest on the last
// (every row once, in order). An image wider than a page may be is scaled down to fit the width.
// False with the reason in `error` when it cannot be written.
bool writePdf(const QImage& image, QIODevice& device, QString& error);

}  // namespace rollagram::core
