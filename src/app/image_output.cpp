#include "app/image_output.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include "core/image_formats.h"
#include "core/png_writer.h"

namespace rollagram::app {

namespace {

constexpr int kJpegQuality = 90;

bool encode(const QImage& image, const QString& format, QIODevice& device, QString& error) {
  if (format == QLatin1String("pdf")) return core::writePdf(image, device, error);
  if (format == QLatin1String("jpeg")) {
    error = core::jpegRefusal(image.size());
    if (!error.isEmpty()) return false;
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
  // RGB32: the PNG is RGB, a quarter less to filter and compress; a capture (no transparent
  // pixels) is the same pixels seen as RGB32, not a copy.
  return core::flattenOnWhite(image);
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
