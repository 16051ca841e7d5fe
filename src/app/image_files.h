#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

namespace rollagram::app {

// One file's image in the asked-for format, or a null image and the reader's reason.
struct ImageFile {
  QImage image;
  QString error;
};

// Decodes the files on up to `threads` threads at once (0: one per processor), results in the
// order of `paths`. No file after the first one that fails is started, so every entry before the
// first failure holds its image; entries after it may be empty. Standard error stays quiet while
// the decoders run: their complaints come back as `error`.
std::vector<ImageFile> readImageFiles(const QStringList& paths, QImage::Format format, int threads = 0);

}  // namespace rollagram::app
