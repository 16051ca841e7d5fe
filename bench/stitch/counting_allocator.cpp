#include "counting_allocator.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

// glibc's own entry points; the definitions below replace malloc & co. for the whole process.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> peak{0};

void added(void* p) {
  if (!p) return;
  const std::size_t now = inUse.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
  std::size_t seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}

void removed(void* p) {
  if (p) inUse.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  void* p = __libc_malloc(size);
  added(p);
  return p;
}

void* calloc(size_t n, size_t size) {
  void* p = __libc_calloc(n, size);
  added(p);
  return p;
}

void* realloc(void* old, size_t size) {
  removed(old);
  void* p = __libc_realloc(old, size);
  if (p) {
    added(p);
  } else if (old && size != 0) {
    added(old);  // the old block is still allocated
  }
  return p;
}

void free(void* p) {
  removed(p);
  __libc_free(p);
}

void* memalign(size_t alignment, size_t size) {
  void* p = __libc_memalign(alignment, size);
  added(p);
  return p;
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  void* p = __libc_memalign(alignment, size);
  if (!p) return ENOMEM;
  added(p);
  *out = p;
  return 0;
}

void* valloc(size_t size) { return memalign(4096, size); }

}  // extern "C"

namespace rollagram::bench {

std::size_t heapBytesInUse() { return inUse.load(); }

std::size_t resetHeapPeak() {
  const std::size_t now = inUse.load();
  peak.store(now);
  return now;
}

std::size_t heapPeak() { return peak.load(); }

}  // namespace rollagram::bench
