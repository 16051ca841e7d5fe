// `rollagram stitch` given fuzzed image files: the bytes as the first frame, and (from a second
// input's worth of bytes when there are some) as a differently read second frame.
#include <QBuffer>
#include <QImageReader>
#include <QStringList>
#include <QTextStream>

#include "app/stitch_command.h"
#include "fuzz_files.h"

namespace {
QTemporaryDir* folder = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  folder = &rollagram::fuzz::startApplication(argc, argv);
  // Decoding stays small; a file asking for more is refused as unreadable.
  QImageReader::setAllocationLimit(8);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const QString first = folder->filePath(QStringLiteral("first"));
  const QString second = folder->filePath(QStringLiteral("second"));
  // The second frame: the same bytes less their last eighth, often a truncated copy of the first.
  const size_t secondSize = size - size / 8;
  if (!rollagram::fuzz::writeImageFile(first, bytes, size, 256 * 256)) return 0;
  if (!rollagram::fuzz::writeImageFile(second, bytes, secondSize, 256 * 256)) return 0;

  QBuffer png;
  png.open(QIODevice::WriteOnly);
  QTextStream out(&png);
  QString errors;
  QTextStream err(&errors);
  for (const QStringList& args : {QStringList{QStringLiteral("-o"), QStringLiteral("-"), first, first},
                                  QStringList{QStringLiteral("--positions"), QStringLiteral("0,40"),
                                              QStringLiteral("-o"), QStringLiteral("-"), first, second}}) {
    const int status = rollagram::app::runStitchCommand(args, out, err);
    if (status != 0 && status != 1 && status != 2) std::abort();
  }
  return 0;
}
