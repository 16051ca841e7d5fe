// Parses arbitrary bytes as an OCR.space reply.
#include <QByteArray>
#include <cstdlib>

#include "ocr/ocr_space_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const QByteArray data(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
  const std::optional<QString> text = rollagram::ocr::parseOcrSpaceReply(data);
  // The text is trimmed and free of carriage returns.
  if (text && (*text != text->trimmed() || text->contains(QLatin1Char('\r')))) std::abort();
  return 0;
}
