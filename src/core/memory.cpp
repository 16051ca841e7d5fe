#include "core/memory.h"

#include <sys/mman.h>

#include <QImageReader>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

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

void allowLargeImageReads() {
  constexpr std::int64_t mebibyte = 1024 * 1024;
  const std::int64_t half = availableMemoryBytes() / 2 / mebibyte;
  const std::int64_t limit =
      std::clamp<std::int64_t>(half, QImageReader::allocationLimit(), std::numeric_limits<int>::max());
  QImageReader::setAllocationLimit(int(limit));
}

namespace {

struct Mapping {
  void* address;
  std::size_t bytes;
};

void unmap(void* info) {
  auto* mapping = static_cast<Mapping*>(info);
  munmap(mapping->address, mapping->bytes);
  delete mapping;
}

}  // namespace

QImage largeImage(int width, int height, QImage::Format format) {
  if (width < 1 || height < 1) return {};
  const int depth = QImage::toPixelFormat(format).bitsPerPixel();
  const std::int64_t bytesPerLine = (std::int64_t(width) * depth + 31) / 32 * 4;
  if (bytesPerLine > std::numeric_limits<int>::max()) return {};
  const auto bytes = std::size_t(bytesPerLine) * std::size_t(height);
  void* address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (address == MAP_FAILED) return {};
  madvise(address, bytes, MADV_HUGEPAGE);
  auto* mapping = new Mapping{address, bytes};
  QImage image(static_cast<uchar*>(address), width, height, int(bytesPerLine), format, unmap, mapping);
  if (image.isNull()) unmap(mapping);
  return image;
}

}  // namespace rollagram::core
