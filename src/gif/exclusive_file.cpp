#include "gif/exclusive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <QDir>
#include <cerrno>

namespace rollagram::gif {

std::optional<ExclusiveFile> createExclusiveFile(const QString& directory, const QString& stem, const QString& suffix) {
  const QDir dir(directory);
  for (int attempt = 0; attempt < kMaxExclusiveAttempts; ++attempt) {
    const QString name = attempt == 0 ? stem + suffix : QStringLiteral("%1-%2%3").arg(stem).arg(attempt).arg(suffix);
    const QString path = dir.filePath(name);
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
      fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return ExclusiveFile{fd, path};
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

QString createPrivateFolder(const QString& directory, const QString& prefix) {
  QByteArray path = QFile::encodeName(QDir(directory).filePath(prefix + QStringLiteral("XXXXXX")));
  if (::mkdtemp(path.data()) == nullptr) return {};
  return QFile::decodeName(path);
}

}  // namespace rollagram::gif
