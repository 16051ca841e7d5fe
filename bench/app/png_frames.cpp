// Writes the frame set of the stitch-versus-reference measurement (screen_frames.h) as PNG files,
// with the program's own writer, as a capture leaves them.
//
//   bench_png_frames DIR   → DIR/frame00.png … frame29.png, DIR/expected.png (the ideal join),
//                            DIR/offsets.txt (one line "0,517,…"), DIR/header.txt (fixed rows on top),
//                            DIR/columns.txt (the columns left of the scrollbar)
//   bench_png_frames --same A.png B.png COLUMNS   exit 0 when both hold the same pixels in their
//                                                 leftmost COLUMNS columns (the scrollbar's thumb
//                                                 is the one thing a join may take from either frame)

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/image_output.h"
#include "screen_frames.h"

namespace {

bool save(const QImage& image, const QString& path) {
  QTextStream unused(stdout);
  QString error;
  if (rollagram::app::writeImage(rollagram::app::overWhite(image), path, unused, error)) return true;
  std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(error));
  return false;
}

bool saveText(const QString& path, const QString& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text.toLatin1() + '\n') > 0;
}

}  // namespace

int samePixels(const QString& a, const QString& b, int columns) {
  const QImage first = QImage(a).convertToFormat(QImage::Format_RGB32);
  const QImage second = QImage(b).convertToFormat(QImage::Format_RGB32);
  if (!first.isNull() && first.size() == second.size() &&
      first.copy(0, 0, columns, first.height()) == second.copy(0, 0, columns, second.height()))
    return 0;
  std::fprintf(stderr, "%s (%dx%d) and %s (%dx%d) differ\n", qPrintable(a), first.width(), first.height(),
               qPrintable(b), second.width(), second.height());
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 5 && std::strcmp(argv[1], "--same") == 0)) {
    std::fprintf(stderr, "usage: bench_png_frames DIR | --same A.png B.png COLUMNS\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc == 5)
    return samePixels(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  if (!dir.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  const rollagram::bench::ScreenFrames set = rollagram::bench::renderScreenFrames();
  const std::vector<QImage> frames = set.frames();
  QStringList offsets;
  for (size_t k = 0; k < frames.size(); ++k) {
    if (!save(frames[k], dir.filePath(QStringLiteral("frame%1.png").arg(k, 2, 10, QLatin1Char('0'))))) return 1;
    offsets << QString::number(set.offsets[k]);
  }
  if (!save(set.stitched(), dir.filePath(QStringLiteral("expected.png")))) return 1;
  if (!saveText(dir.filePath(QStringLiteral("offsets.txt")), offsets.join(QLatin1Char(','))) ||
      !saveText(dir.filePath(QStringLiteral("header.txt")), QString::number(set.document.headerHeight())) ||
      !saveText(dir.filePath(QStringLiteral("columns.txt")),
                QString::number(set.document.frameWidth() - set.document.scrollbarWidth()))) {
    std::fprintf(stderr, "cannot write the offsets into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
