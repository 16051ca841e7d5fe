#include "gif/gif_encoder.h"

#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gif/exclusive_file.h"
#include "gif/gif_writer.h"

namespace rollagram::gif {

FramePlan planFrames(const std::vector<double>& durationsSeconds) {
  FramePlan plan;
  if (durationsSeconds.empty()) return plan;
  constexpr int kShortest = 2;
  std::vector<long long> starts;  // centiseconds
  double running = 0;
  for (double duration : durationsSeconds) {
    starts.push_back(std::llround(running * 100.0));
    running += std::max(0.0, duration);
  }
  const long long end = std::llround(running * 100.0);
  std::vector<long long> keptStarts;
  for (std::size_t i = 0; i < durationsSeconds.size(); ++i) {
    if (!plan.frames.empty() && starts[i] - keptStarts.back() < kShortest) {
      plan.frames.back() = i;  // the frame before was too short to be seen: this one takes its place
      continue;
    }
    plan.frames.push_back(i);
    keptStarts.push_back(starts[i]);
  }
  for (std::size_t k = 0; k < plan.frames.size(); ++k) {
    // The last frame is the picture the recording ended on: it stays, shown at least 2 cs.
    const long long until = k + 1 < keptStarts.size() ? keptStarts[k + 1] : end;
    plan.delays.push_back(static_cast<int>(std::clamp<long long>(until - keptStarts[k], kShortest, 0xffff)));
  }
  return plan;
}

std::optional<QString> encodeGIF(const std::vector<QImage>& frames, double delaySeconds,
                                 std::optional<QString> location, const EncodeOptions& options) {
  return encodeGIF(frames, std::vector<double>(frames.size(), delaySeconds), std::move(location), options);
}

std::optional<QString> encodeGIF(const std::vector<QImage>& input, const std::vector<double>& durationsSeconds,
                                 std::optional<QString> location, const EncodeOptions& options) {
  if (input.empty()) return std::nullopt;
  // A repeated picture adds its time to the one before instead of being stored again.
  std::vector<QImage> distinct;
  std::vector<double> durations;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const double duration = i < durationsSeconds.size() ? durationsSeconds[i] : 0.0;
    if (!distinct.empty() && input[i] == distinct.back()) {
      durations.back() += duration;
      continue;
    }
    distinct.push_back(input[i]);
    durations.push_back(duration);
  }
  const FramePlan plan = planFrames(durations);
  std::vector<QImage> frames;
  frames.reserve(plan.frames.size());
  for (std::size_t index : plan.frames) frames.push_back(distinct[index]);
  // Quantise before any file exists, so a failure here leaves nothing to clean up.
  const std::optional<IndexedAnimation> animation =
      indexFrames(frames, Quantisation{options.palette, options.dithering, options.speed});
  if (!animation) return std::nullopt;

  std::optional<ExclusiveFile> file;
  QString privateFolder;
  if (location) {
    const QFileInfo target(*location);
    file = createExclusiveFile(target.absolutePath(), QStringLiteral(".%1").arg(target.fileName()),
                               QStringLiteral(".part"));
  } else {
    // Anyone can take the predictable names in the shared temporary folder; a folder of the
    // recording's own keeps the name readable and out of their reach.
    privateFolder = createPrivateFolder(QDir::tempPath(), QStringLiteral("rollagram-"));
    if (privateFolder.isEmpty()) return std::nullopt;
    const QString stem = QStringLiteral("rollagram-%1").arg(QDateTime::currentSecsSinceEpoch());
    file = createExclusiveFile(privateFolder, stem, QStringLiteral(".gif"));
  }
  const auto removePrivateFolder = [&privateFolder]() {
    if (!privateFolder.isEmpty()) ::rmdir(QFile::encodeName(privateFolder).constData());
  };
  if (!file) {
    removePrivateFolder();
    return std::nullopt;
  }

  bool ok = writeGIF(file->fd, *animation, plan.delays, options.onlyChangedArea);
  if (::close(file->fd) != 0) ok = false;
  const QByteArray written = QFile::encodeName(file->path);
  if (ok && location) ok = ::rename(written.constData(), QFile::encodeName(*location).constData()) == 0;
  if (!ok) {
    ::unlink(written.constData());
    removePrivateFolder();
    return std::nullopt;
  }
  return location ? *location : file->path;
}

}  // namespace rollagram::gif
