#include "app/image_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>

#include "core/image_formats.h"
#include "core/png_writer.h"
#include "core/safe_file.h"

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

bool standardOutputWasClosed = false;

// Every byte to file descriptor 1, or the system's reason (a full disk, a closed pipe).
bool writeAllToStandardOutput(const QByteArray& bytes, QString& error) {
  const char* data = bytes.constData();
  qint64 left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, data, static_cast<size_t>(left));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = QString::fromLocal8Bit(std::strerror(errno));
      return false;
    }
    data += written;
    left -= written;
  }
  return true;
}

}  // namespace

void guardStandardStreams() {
  // A program started with a standard stream closed would hand that descriptor to the next file
  // it opens, and "-o -" would write the image into it: hold the slot with /dev/null instead,
  // and refuse "-o -" when it was standard output.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) standardOutputWasClosed = true;
    const int held = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      ::close(held);
    }
  }
  // Writes to a closed pipe or past the file size limit fail with a reason that is reported,
  // instead of killing the program without a word.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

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

QString outputProblem(const QString& output) {
  if (output == QLatin1String("-"))
    return standardOutputWasClosed ? QStringLiteral("standard output is closed") : QString();
  return core::outputPathProblem(output);
}

bool writeImage(const QImage& image, const QString& output, QTextStream& out, QString& error) {
  const QString format = outputFormat(output);
  if (output == QLatin1String("-")) {
    if (standardOutputWasClosed) {
      error = QStringLiteral("standard output is closed");
      return false;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!encode(image, format, buffer, error)) return false;
    out.flush();
    QIODevice* device = out.device();
    auto* file = qobject_cast<QFileDevice*>(device);
    if (device != nullptr && !(file != nullptr && file->handle() == STDOUT_FILENO)) {
      if (device->write(bytes) == bytes.size()) return true;
      error = QStringLiteral("cannot write to standard output");
      return false;
    }
    if (file != nullptr) file->flush();
    return writeAllToStandardOutput(bytes, error);
  }
  core::SafeFileWriter file;
  if (!file.open(output, error)) return false;
  if (!encode(image, format, file.device(), error)) {
    // The device's reason (a full disk) is the one that matters when there is one.
    if (const QString reason = file.writeFailure(); !reason.isEmpty()) error = reason;
    file.cancel();
    return false;
  }
  return file.commit(error);
}

}  // namespace rollagram::app
