#include "editor/output.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QImageWriter>
#include <QMimeData>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QUrl>

#include "core/log.h"
#include "core/png_writer.h"

namespace rollagram::editor {

QImage flattenOnWhite(const QImage& image) {
  if (image.isNull()) return {};
  QImage flat(image.size(), QImage::Format_RGB32);
  if (flat.isNull()) return {};
  flat.fill(Qt::white);
  QPainter painter(&flat);
  painter.drawImage(0, 0, image);
  painter.end();
  return flat;
}

namespace {

QByteArray encode(const QImage& image, const char* format, int quality) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (quality >= 0) writer.setQuality(quality);
  if (!writer.write(image)) return {};
  return data;
}

bool writePdfTo(const QImage& image, QIODevice* device) {
  // Flattened like the other formats, so transparent parts are white in every viewer rather than
  // wherever a viewer honours the mask.
  const QImage flat = flattenOnWhite(image);
  if (flat.isNull()) return false;
  QPdfWriter writer(device);
  writer.setResolution(72);  // one image pixel per PDF point
  writer.setPageSize(
      QPageSize(QSizeF(image.width(), image.height()), QPageSize::Point, QString(), QPageSize::ExactMatch));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter painter;
  if (!painter.begin(&writer)) return false;
  // Without this hint the PDF engine may store the picture as JPEG.
  painter.setRenderHint(QPainter::LosslessImageRendering);
  painter.drawImage(QRectF(0, 0, flat.width(), flat.height()), flat);
  return painter.end();
}

}  // namespace

QByteArray pngData(const QImage& image) {
  const QImage flat = flattenOnWhite(image);
  if (flat.isNull()) return {};
  return core::pngBytes(flat);
}

QByteArray jpegData(const QImage& image, double quality) {
  QImage flat = flattenOnWhite(image);
  if (flat.isNull()) flat = image;
  if (flat.isNull()) return {};
  return encode(flat, "jpeg", qBound(0, qRound(quality * 100.0), 100));
}

QByteArray pdfData(const QImage& image) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  if (!writePdfTo(image, &buffer)) return {};
  return data;
}

QString proposedFileName(qint64 unixSeconds) { return QStringLiteral("rollagram_%1").arg(unixSeconds); }

QString proposedFileName() { return proposedFileName(QDateTime::currentSecsSinceEpoch()); }

QString formatTitle(core::ImageFormat format) {
  switch (format) {
    case core::ImageFormat::jpeg:
      return QStringLiteral("JPG");
    case core::ImageFormat::pdf:
      return QStringLiteral("PDF");
    case core::ImageFormat::png:
      break;
  }
  return QStringLiteral("PNG");
}

QString formatExtension(core::ImageFormat format) {
  switch (format) {
    case core::ImageFormat::jpeg:
      return QStringLiteral("jpg");
    case core::ImageFormat::pdf:
      return QStringLiteral("pdf");
    case core::ImageFormat::png:
      break;
  }
  return QStringLiteral("png");
}

namespace {

// Writes beside the target and renames over it only when everything was written.
bool saveAtomically(const QString& path, const QByteArray& data, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
    *error = file.errorString();
    file.cancelWriting();
    return false;
  }
  return true;
}

}  // namespace

bool writePDF(const QImage& image, const QString& path) {
  // Made in memory first: the PDF painter does not notice a failed write (a full disk), so the
  // file is written in one piece where a failure is seen, and nothing partial is left behind.
  const QByteArray data = pdfData(image);
  if (data.isEmpty()) return false;
  QString error;
  if (!saveAtomically(path, data, &error)) {
    core::Log::system(core::format("[rollagram] save error: %s", error.toUtf8().constData()));
    return false;
  }
  return true;
}

bool writeImageFile(const QImage& image, const QString& path, core::ImageFormat format) {
  if (format == core::ImageFormat::pdf) return writePDF(image, path);
  const bool jpeg = format == core::ImageFormat::jpeg;
  const QByteArray data = jpeg ? jpegData(image, jpegQuality) : pngData(image);
  if (data.isEmpty()) {
    core::Log::system(jpeg ? "[rollagram] save: failed to create JPEG" : "[rollagram] save: failed to create PNG");
    return false;
  }
  QString error;
  if (!saveAtomically(path, data, &error)) {
    core::Log::system(core::format("[rollagram] save error: %s", error.toUtf8().constData()));
    return false;
  }
  core::Log::system(core::format(jpeg ? "[rollagram] saved JPEG: %s (%d bytes)" : "[rollagram] saved: %s (%d bytes)",
                                 path.toUtf8().constData(), int(data.size())));
  return true;
}

std::unique_ptr<QMimeData> pngMimeData(const QImage& image) {
  const QByteArray data = pngData(image);
  if (data.isEmpty()) return nullptr;
  auto mime = std::make_unique<QMimeData>();
  mime->setData(QStringLiteral("image/png"), data);
  return mime;
}

std::unique_ptr<QMimeData> dragMimeData(const QImage& image, const QString& folder) {
  auto mime = pngMimeData(image);
  if (!mime) return nullptr;
  QTemporaryFile file(folder + QStringLiteral("/rollagram_XXXXXX.png"));
  file.setAutoRemove(false);
  const QByteArray data = mime->data(QStringLiteral("image/png"));
  if (file.open() && file.write(data) == data.size() && file.flush()) {
    mime->setUrls({QUrl::fromLocalFile(file.fileName())});
  } else if (file.isOpen()) {
    file.remove();
  }
  return mime;
}

bool copyImageToClipboard(const QImage& image, QClipboard* clipboard) {
  auto mime = pngMimeData(image);
  if (!mime) {
    core::Log::system("[rollagram] clipboard: failed to create PNG");
    return false;
  }
  if (clipboard == nullptr) return false;
  clipboard->clear();
  clipboard->setMimeData(mime.release());
  core::Log::system(core::format("[rollagram] clipboard: %dx%d", image.width(), image.height()));
  return true;
}

}  // namespace rollagram::editor
