// `rollagram ocr FILE` with the on-device engine given a fuzzed image file.
#include <QImageReader>
#include <QStringList>
#include <QTextStream>

#include "fuzz_files.h"
#include "ocr/ocr_command.h"

namespace {
QTemporaryDir* folder = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  folder = &rollagram::fuzz::startApplication(argc, argv);
  QImageReader::setAllocationLimit(4);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const QString file = folder->filePath(QStringLiteral("image"));
  // Recognition is the slow part: small pictures reach the same reading and conversion code.
  if (!rollagram::fuzz::writeImageFile(file, bytes, size, 96 * 96)) return 0;
  QString output;
  QString errors;
  QTextStream out(&output);
  QTextStream err(&errors);
  const int status =
      rollagram::ocr::runOcrCommand({file, QStringLiteral("--engine"), QStringLiteral("tesseract")}, out, err);
  if (status != 0 && status != 1 && status != 2) std::abort();
  return 0;
}
