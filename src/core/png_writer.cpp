#include "core/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <QBuffer>
#include <QIODevice>
#include <csetjmp>
#include <vector>

namespace rollagram::core {

// Measured on a 1920×16106 stitched page (bench_png_codec): Qt's writer at its defaults (all five
// filters tried per row, level 6, RGBA) took 1.06 s; the Up filter alone at level 5 takes 0.36 s for
// a file of the same size (−0.3 %; −1 % dark, −1.4 % with photographs). Level 4 is no faster, level 6
// costs 16 % more time for 6 % less size, level 3 is 18 % larger, and no filter at all, smallest on
// text, is 40 % larger on photographs.
PngSettings screenContentPng() { return {5, PngFilters::up, ZlibStrategy::standard}; }

namespace {

int filterMask(PngFilters filters) {
  switch (filters) {
    case PngFilters::none:
      return PNG_FILTER_NONE;
    case PngFilters::sub:
      return PNG_FILTER_SUB;
    case PngFilters::up:
      return PNG_FILTER_UP;
    case PngFilters::paeth:
      return PNG_FILTER_PAETH;
    case PngFilters::fast:
      return PNG_FAST_FILTERS;
    case PngFilters::all:
      break;
  }
  return PNG_ALL_FILTERS;
}

int zlibStrategy(ZlibStrategy strategy) {
  switch (strategy) {
    case ZlibStrategy::standard:
      return Z_DEFAULT_STRATEGY;
    case ZlibStrategy::rle:
      return Z_RLE;
    case ZlibStrategy::filtered:
      break;
  }
  return Z_FILTERED;
}

// What libpng's callbacks reach: the device, and the first complaint (libpng's own error, or the
// device's when a write came up short).
struct Target {
  QIODevice* device;
  QString error;
};

void writeBytes(png_structp png, png_bytep data, size_t length) {
  auto* target = static_cast<Target*>(png_get_io_ptr(png));
  if (target->device->write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length)) {
    target->error = target->device->errorString();
    png_error(png, "write failed");
  }
}

void flushBytes(png_structp) {}

void onError(png_structp png, png_const_charp message) {
  auto* target = static_cast<Target*>(png_get_error_ptr(png));
  if (target->error.isEmpty()) target->error = QString::fromLatin1(message);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Only plain data between setjmp and the libpng calls that may jump back to it: nothing here has a
// destructor that a longjmp would skip.
bool encodeRows(const QImage& image, bool alpha, const PngSettings& settings, Target& target,
                std::vector<png_bytep>& rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &target, onError, onWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &target, writeBytes, flushBytes);
  png_set_compression_level(png, settings.zlibLevel);
  png_set_compression_strategy(png, zlibStrategy(settings.strategy));
  png_set_filter(png, PNG_FILTER_TYPE_BASE, filterMask(settings.filters));
  png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
    png_set_pHYs(png, info, png_uint_32(image.dotsPerMeterX()), png_uint_32(image.dotsPerMeterY()),
                 PNG_RESOLUTION_METER);
  }
  png_write_info(png, info);
  // QImage's 32-bit pixels are B, G, R, A (or an unused byte) in memory on little-endian machines;
  // this program only builds for those.
  png_set_bgr(png);
  if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool writePng(const QImage& image, QIODevice& device, QString& error, const PngSettings& settings) {
  static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the row layout handed to libpng assumes little-endian pixels");
  if (image.isNull()) {
    error = QStringLiteral("no image to write");
    return false;
  }
  const bool alpha = image.hasAlphaChannel();
  const QImage pixels = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (pixels.isNull()) {
    error = QStringLiteral("not enough memory for the image");
    return false;
  }
  std::vector<png_bytep> rows(size_t(pixels.height()));
  for (int y = 0; y < pixels.height(); ++y) rows[size_t(y)] = const_cast<png_bytep>(pixels.constScanLine(y));
  Target target{&device, {}};
  if (encodeRows(pixels, alpha, settings, target, rows)) return true;
  error = target.error.isEmpty() ? QStringLiteral("the PNG encoder failed") : target.error;
  return false;
}

QByteArray pngBytes(const QImage& image, const PngSettings& settings) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QString error;
  if (!writePng(image, buffer, error, settings)) return {};
  return bytes;
}

}  // namespace rollagram::core
