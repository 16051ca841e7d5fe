#include "core/image_formats.h"

#include <QIODevice>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

#include "core/texts.h"

namespace rollagram::core {

bool isOpaque(const QImage& image) {
  if (!image.hasAlphaChannel()) return true;
  if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_ARGB32_Premultiplied) {
    return isOpaque(image.convertToFormat(QImage::Format_ARGB32));
  }
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    QRgb all = 0xffffffffu;
    for (int x = 0; x < image.width(); ++x) all &= row[x];
    if (qAlpha(all) != 255) return false;
  }
  return true;
}

namespace {

void releaseImage(void* image) { delete static_cast<QImage*>(image); }

}  // namespace

QImage flattenOnWhite(const QImage& image) {
  if (image.isNull()) return {};
  if (image.format() == QImage::Format_RGB32) return image;
  const bool argb32 = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied;
  if (argb32 && isOpaque(image)) {
    // Opaque ARGB32 pixels are RGB32 pixels byte for byte: the same memory seen as RGB32, which
    // keeps the image alive for as long as it is used.
    auto* owner = new QImage(image);
    return QImage(owner->constBits(), owner->width(), owner->height(), owner->bytesPerLine(), QImage::Format_RGB32,
                  releaseImage, owner);
  }
  QImage flat(image.size(), QImage::Format_RGB32);
  if (flat.isNull()) return {};
  flat.fill(Qt::white);
  QPainter painter(&flat);
  painter.drawImage(0, 0, image);
  painter.end();
  return flat;
}

QString jpegRefusal(QSize size) {
  if (size.width() <= jpegMaxSide && size.height() <= jpegMaxSide) return {};
  return L("save.jpegTooLarge")
      .replace(QStringLiteral("%@"), QStringLiteral("%1 × %2").arg(size.width()).arg(size.height()));
}

namespace {

// Rows [top, top + count) of the image, sharing its pixels.
QImage rowsOf(const QImage& image, int top, int count) {
  return QImage(image.constScanLine(top), image.width(), count, image.bytesPerLine(), image.format());
}

}  // namespace

bool writePdf(const QImage& image, QIODevice& device, QString& error) {
  if (image.isNull()) {
    error = QStringLiteral("there is no image");
    return false;
  }
  // One pixel per point unless the image is wider than a page may be.
  const double pixelsPerPoint = std::max(1.0, double(image.width()) / pdfMaxPagePoints);
  const int rowsPerPage = std::max(1, int(std::floor(pdfMaxPagePoints * pixelsPerPoint)));
  const double pageWidth = image.width() / pixelsPerPoint;
  auto pageSize = [&](int rows) {
    return QPageSize(QSizeF(pageWidth, rows / pixelsPerPoint), QPageSize::Point, QString(), QPageSize::ExactMatch);
  };

  QPdfWriter writer(&device);
  writer.setResolution(72);  // painter units are points
  if (!writer.setPageSize(pageSize(std::min(rowsPerPage, image.height())))) {
    error = QStringLiteral("the PDF page size was refused");
    return false;
  }
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter painter;
  if (!painter.begin(&writer)) {
    error = QStringLiteral("cannot draw the PDF page");
    return false;
  }
  // Without this hint the PDF engine may store the picture as JPEG.
  painter.setRenderHint(QPainter::LosslessImageRendering);
  for (int top = 0; top < image.height(); top += rowsPerPage) {
    const int rows = std::min(rowsPerPage, image.height() - top);
    if (top > 0) {
      writer.setPageSize(pageSize(rows));
      writer.newPage();
    }
    // Flattened a page at a time, so a transparent tall image is never copied whole.
    const QImage flat = flattenOnWhite(rowsOf(image, top, rows));
    if (flat.isNull()) {
      error = QStringLiteral("out of memory");
      return false;
    }
    painter.drawImage(QRectF(0, 0, pageWidth, rows / pixelsPerPoint), flat);
  }
  if (!painter.end()) {
    error = QStringLiteral("cannot finish the PDF");
    return false;
  }
  return true;
}

}  // namespace rollagram::core
