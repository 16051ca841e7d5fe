// Decodes arbitrary bytes as a stored hotkey binding; whatever decodes must survive encoding and
// decoding again unchanged.
#include <QByteArray>
#include <cstdlib>

#include "hotkeys/hotkey_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace rollagram::hotkeys;
  const QByteArray data(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
  const std::optional<HotkeyConfig> config = decodeConfig(data);
  if (config && decodeConfig(encodeConfig(*config)) != config) std::abort();
  return 0;
}
