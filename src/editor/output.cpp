#include "editor/output.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QImageWriter>
#include <QMimeData>
#include <QTemporaryFile>
#include <QUrl>

#include "core/image_formats.h"
#include "core/log.h"
#include "core/png_writer.h"
#include "core/safe_file.h"
#include "core/texts.h"

namespace rollagram::editor {

core::ImageFormat formatForFileName(const QString& path, core::ImageFormat fallback) {
  const QString name = path.section(QLatin1Char('/'), -1).toLower();
  if (name.endsWith(QLatin1String(".png"))) return core::ImageFormat::png;
  if (name.endsWith(QLatin1String(".jpg")) || name.endsWith(QLatin1String(".jpeg"))) return core::ImageFormat::jpeg;
  if (name.endsWith(QLatin1String(".pdf"))) return core::ImageFormat::pdf;
  return fallback;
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

}  // namespace

QByteArray pngData(const QImage& image) {
  const QImage flat = flattenOnWhite(image);
  if (flat.isNull()) return {};
  return core::pngBytes(flat);
}

QByteArray jpegData(const QImage& image, double quality) {
  if (!core::jpegRefusal(image.size()).isEmpty()) return {};
  QImage flat = flattenOnWhite(image);
  if (flat.isNull()) flat = image;
  if (flat.isNull()) return {};
  return encode(flat, "jpeg", qBound(0, qRound(quality * 100.0), 100));
}

QByteArray pdfData(const QImage& image) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QString error;
  if (!core::writePdf(image, buffer, error)) return {};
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

bool writePDF(const QImage& image, const QString& path) { return writeImageFile(image, path, core::ImageFormat::pdf); }

bool writeImageFile(const QImage& image, const QString& path, core::ImageFormat format, QString* problem) {
  auto fail = [problem](const QString& reason) {
    if (problem != nullptr) *problem = reason;
    return false;
  };
  const bool jpeg = format == core::ImageFormat::jpeg;
  if (jpeg) {
    const QString refusal = core::jpegRefusal(image.size());
    if (!refusal.isEmpty()) {
      core::Log::system(QStringLiteral("[rollagram] save error: ") + refusal);
      return fail(refusal);
    }
  }
  // The file is made in memory first: the PDF painter does not notice a failed write (a full
  // disk), so every format is written in one piece where a failure is seen, and nothing partial
  // is left behind.
  const QByteArray data = format == core::ImageFormat::pdf ? pdfData(image)
                          : jpeg                           ? jpegData(image, jpegQuality)
                                                           : pngData(image);
  if (data.isEmpty()) {
    core::Log::system(QStringLiteral("[rollagram] save: failed to create %1").arg(jpeg ? "JPEG" : formatTitle(format)));
    return fail(core::L("save.encodeFailed").replace(QStringLiteral("%@"), formatTitle(format)));
  }
  // Beside the target and renamed over it only when every byte was written; a link another user
  // planted at the path is not followed.
  QString error;
  if (!core::writeFileSafely(path, data, error)) {
    core::Log::system(core::format("[rollagram] save error: %s", error.toUtf8().constData()));
    return fail(QStringLiteral("%1: %2").arg(path, error));
  }
  if (format != core::ImageFormat::pdf) {
    core::Log::system(core::format(jpeg ? "[rollagram] saved JPEG: %s (%d bytes)" : "[rollagram] saved: %s (%d bytes)",
                                   path.toUtf8().constData(), int(data.size())));
  }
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
  } else {
    // The drag still carries the PNG data; only drop targets that want a file go without.
    core::Log::system(core::format("[rollagram] drag: no temporary file in %s: %s", folder.toUtf8().constData(),
                                   file.errorString().toUtf8().constData()));
    if (file.isOpen()) file.remove();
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
