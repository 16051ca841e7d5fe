#include "app/image_output.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include "core/png_writer.h"

namespace rollagram::app {

namespace {

constexpr int kJpegQuality = 90;

bool encode(const QImage& image, const QString& format, QIODevice& device, QString& error) {
  if (format == QLatin1String("pdf")) {
    // One page whose media box is the image's pixel size: at 72 dots per inch a pixel is a point.
    QPdfWriter writer(&device);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    if (!writer.setPageSize(QPageSize(QSizeF(image.size()), QPageSize::Point, QString(), QPageSize::ExactMatch))) {
      error = QStringLiteral("the PDF page size was refused");
      return false;
    }
    QPainter painter;
    if (!painter.begin(&writer)) {
      error = QStringLiteral("cannot draw the PDF page");
      return false;
    }
    // Keep the pixels exact: without the hint the page image is JPEG-compressed.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    painter.drawImage(QRectF(0, 0, image.width(), image.height()), image);
    painter.end();
    return true;
  }
  if (format == QLatin1String("png")) return core::writePng(image, device, error);
  QImageWriter writer(&device, format.toLatin1());
  if (format == QLatin1String("jpeg")) writer.setQuality(kJpegQuality);
  if (!writer.write(image)) {
    error = writer.errorString();
    return false;
  }
  return true;
}

}  // namespace

QString outputFormat(const QString& output) {
  if (output == QLatin1String("-")) return QStringLiteral("png");
  const QString suffix = QFileInfo(output).suffix().toLower();
  if (suffix == QLatin1String("png")) return QStringLiteral("png");
  if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) return QStringLiteral("jpeg");
  if (suffix == QLatin1String("pdf")) return QStringLiteral("pdf");
  return {};
}

QImage overWhite(const QImage& image) {
  if (!image.hasAlphaChannel()) return image;
  // Without an alpha channel the PNG is RGB: a quarter less to filter and compress.
  QImage flat(image.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  QPainter painter(&flat);
  painter.drawImage(0, 0, image);
  return flat;
}

bool writeImage(const QImage& image, const QString& output, QTextStream& out, QString& error) {
  const QString format = outputFormat(output);
  if (output == QLatin1String("-")) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!encode(image, format, buffer, error)) return false;
    out.flush();
    if (QIODevice* device = out.device()) return device->write(bytes) == bytes.size();
    QFile standardOutput;
    if (!standardOutput.open(stdout, QIODevice::WriteOnly)) return false;
    return standardOutput.write(bytes) == bytes.size() && standardOutput.flush();
  }
  QSaveFile file(output);
  if (!file.open(QIODevice::WriteOnly)) {
    error = file.errorString();
    return false;
  }
  if (!encode(image, format, file, error)) {
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace rollagram::app
