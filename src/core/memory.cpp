#include "core/memory.h"

#include <cstdio>
#include <cstring>

namespace rollagram::core {

std::int64_t availableMemoryBytes() {
  std::FILE* file = std::fopen("/proc/meminfo", "re");
  if (!file) return 0;
  char line[256];
  long long kib = 0;
  while (std::fgets(line, sizeof line, file)) {
    if (std::sscanf(line, "MemAvailable: %lld kB", &kib) == 1) break;
  }
  std::fclose(file);
  return kib > 0 ? std::int64_t(kib) * 1024 : 0;
}

}  // namespace rollagram::core
