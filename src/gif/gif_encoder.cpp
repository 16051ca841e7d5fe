#include "gif/gif_encoder.h"

#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <cstdio>

#include "gif/exclusive_file.h"
#include "gif/gif_writer.h"

namespace rollagram::gif {

std::vector<int> frameDelaysCentiseconds(std::size_t count, double delaySeconds) {
  std::vector<int> delays;
  delays.reserve(count);
  const double step = std::max(0.0, delaySeconds) * 100.0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto start = std::llround(step * static_cast<double>(i));
    const auto end = std::llround(step * static_cast<double>(i + 1));
    delays.push_back(static_cast<int>(std::min<long long>(end - start, 0xffff)));
  }
  return delays;
}

std::optional<QString> encodeGIF(const std::vector<QImage>& frames, double delaySeconds,
                                 std::optional<QString> location, const EncodeOptions& options) {
  if (frames.empty()) return std::nullopt;
  // Quantise before any file exists, so a failure here leaves nothing to clean up.
  const std::optional<IndexedAnimation> animation = indexFrames(frames, options.palette);
  if (!animation) return std::nullopt;

  std::optional<ExclusiveFile> file;
  if (location) {
    const QFileInfo target(*location);
    file = createExclusiveFile(target.absolutePath(), QStringLiteral(".%1").arg(target.fileName()),
                               QStringLiteral(".part"));
  } else {
    const QString stem = QStringLiteral("rollagram-%1").arg(QDateTime::currentSecsSinceEpoch());
    file = createExclusiveFile(QDir::tempPath(), stem, QStringLiteral(".gif"));
  }
  if (!file) return std::nullopt;

  bool ok =
      writeGIF(file->fd, *animation, frameDelaysCentiseconds(frames.size(), delaySeconds), options.onlyChangedArea);
  if (::close(file->fd) != 0) ok = false;
  const QByteArray written = QFile::encodeName(file->path);
  if (ok && location) ok = ::rename(written.constData(), QFile::encodeName(*location).constData()) == 0;
  if (!ok) {
    ::unlink(written.constData());
    return std::nullopt;
  }
  return location ? *location : file->path;
}

}  // namespace rollagram::gif
