#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>
#include <memory>

struct wl_shm;
struct wl_buffer;

namespace rollagram::platform::wayland {

// A wl_shm buffer in an anonymous memory file, mapped here and shared with the compositor.
class ShmBuffer {
 public:
  // nullptr when the memory file or the pool cannot be made.
  static std::unique_ptr<ShmBuffer> create(wl_shm* shm, std::uint32_t format, QSize size, int stride);
  ~ShmBuffer();
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  wl_buffer* buffer() const { return buffer_; }
  const unsigned char* data() const { return static_cast<const unsigned char*>(data_); }
  unsigned char* data() { return static_cast<unsigned char*>(data_); }
  std::uint32_t format() const { return format_; }
  QSize size() const { return size_; }
  int stride() const { return stride_; }
  bool fits(std::uint32_t format, QSize size, int stride) const {
    return format == format_ && size == size_ && stride == stride_;
  }

 private:
  ShmBuffer() = default;

  wl_buffer* buffer_ = nullptr;
  void* data_ = nullptr;
  std::size_t bytes_ = 0;
  std::uint32_t format_ = 0;
  QSize size_;
  int stride_ = 0;
};

// Whether we can read pixels of this wl_shm format.
bool isReadableShmFormat(std::uint32_t format);

// An opaque ARGB32_Premultiplied copy of shm pixels in `format` (rows upside down when `yInvert`).
// Null for formats we cannot read. Alpha is ignored: the screen is opaque, and compositors leave
// the alpha of screen copies undefined.
QImage imageFromShm(const unsigned char* data, std::uint32_t format, QSize size, int stride, bool yInvert);

}  // namespace rollagram::platform::wayland
