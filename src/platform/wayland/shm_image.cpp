#include "platform/wayland/shm_image.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <optional>

namespace rollagram::platform::wayland {

namespace {

// The QImage format with the same memory layout as a wl_shm format, with any alpha channel read
// as padding.
std::optional<QImage::Format> qtFormatOf(std::uint32_t format) {
  switch (format) {
    case WL_SHM_FORMAT_ARGB8888:
    case WL_SHM_FORMAT_XRGB8888:
      return QImage::Format_RGB32;
    case WL_SHM_FORMAT_ABGR8888:
    case WL_SHM_FORMAT_XBGR8888:
      return QImage::Format_RGBX8888;
    case WL_SHM_FORMAT_ARGB2101010:
    case WL_SHM_FORMAT_XRGB2101010:
      return QImage::Format_RGB30;
    case WL_SHM_FORMAT_ABGR2101010:
    case WL_SHM_FORMAT_XBGR2101010:
      return QImage::Format_BGR30;
    case WL_SHM_FORMAT_RGB565:
      return QImage::Format_RGB16;
    case WL_SHM_FORMAT_BGR888:
      return QImage::Format_RGB888;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::unique_ptr<ShmBuffer> ShmBuffer::create(wl_shm* shm, std::uint32_t format, QSize size, int stride) {
  if (shm == nullptr || size.isEmpty() || stride < size.width()) return nullptr;
  std::unique_ptr<ShmBuffer> result(new ShmBuffer());
  result->bytes_ = static_cast<std::size_t>(stride) * static_cast<std::size_t>(size.height());
  const int fd = memfd_create("rollagram-screencopy", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, static_cast<off_t>(result->bytes_)) != 0) {
    close(fd);
    return nullptr;
  }
  void* data = mmap(nullptr, result->bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  result->data_ = data;
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(result->bytes_));
  result->buffer_ = wl_shm_pool_create_buffer(pool, 0, size.width(), size.height(), stride, format);
  wl_shm_pool_destroy(pool);
  close(fd);  // the pool keeps its own reference
  result->format_ = format;
  result->size_ = size;
  result->stride_ = stride;
  return result;
}

ShmBuffer::~ShmBuffer() {
  if (buffer_ != nullptr) wl_buffer_destroy(buffer_);
  if (data_ != nullptr) munmap(data_, bytes_);
}

bool isReadableShmFormat(std::uint32_t format) { return qtFormatOf(format).has_value(); }

QImage imageFromShm(const unsigned char* data, std::uint32_t format, QSize size, int stride, bool yInvert) {
  const std::optional<QImage::Format> qtFormat = qtFormatOf(format);
  if (!qtFormat || data == nullptr || size.isEmpty()) return {};
  QImage image;
  if (*qtFormat == QImage::Format_RGB32) {
    // The usual screen format: one pass that copies and makes every pixel opaque (the padding
    // byte is undefined, and Qt would take it as alpha).
    image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    for (int row = 0; row < size.height(); ++row) {
      const auto* from = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(row) * stride);
      auto* to = reinterpret_cast<std::uint32_t*>(image.scanLine(yInvert ? size.height() - 1 - row : row));
      for (int column = 0; column < size.width(); ++column) to[column] = from[column] | 0xff000000u;
    }
    return image;
  }
  const QImage view(data, size.width(), size.height(), stride, *qtFormat);
  // convertToFormat copies: the result owns its pixels, the shm buffer can be reused at once.
  image = view.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  if (image.constBits() == view.constBits()) image = image.copy();
  if (yInvert) image.mirror(false, true);
  return image;
}

}  // namespace rollagram::platform::wayland
