#pragma once

#include <cstdint>

namespace rollagram::core {

// Bytes of memory the system could give this process now without swapping (MemAvailable), or 0
// when that cannot be read.
std::int64_t availableMemoryBytes();

}  // namespace rollagram::core
