#include "gif/indexed_frames.h"

#include <libimagequant.h>

#include <algorithm>
#include <memory>

namespace rollagram::gif {

namespace {

struct AttrDeleter {
  void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct ImageDeleter {
  void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct ResultDeleter {
  void operator()(liq_result* result) const { liq_result_destroy(result); }
};
struct HistogramDeleter {
  void operator()(liq_histogram* histogram) const { liq_histogram_destroy(histogram); }
};
using Attr = std::unique_ptr<liq_attr, AttrDeleter>;
using Image = std::unique_ptr<liq_image, ImageDeleter>;
using Result = std::unique_ptr<liq_result, ResultDeleter>;
using Histogram = std::unique_ptr<liq_histogram, HistogramDeleter>;

// One frame as libimagequant reads it: rows converted on demand, so no RGBA copy of the whole
// recording is ever made.
struct FrameSource {
  const QImage* image;
};

void readRow(liq_color rowOut[], int row, int width, void* userInfo) {
  const QImage& image = *static_cast<FrameSource*>(userInfo)->image;
  const int inside = row < image.height() ? std::min(width, image.width()) : 0;
  const auto* line = inside > 0 ? reinterpret_cast<const QRgb*>(image.constScanLine(row)) : nullptr;
  for (int x = 0; x < inside; ++x) {
    // Premultiplied channels are the colour composited on black.
    const QRgb pixel = line[x];
    rowOut[x] = liq_color{static_cast<unsigned char>(qRed(pixel)), static_cast<unsigned char>(qGreen(pixel)),
                          static_cast<unsigned char>(qBlue(pixel)), 255};
  }
  for (int x = inside; x < width; ++x) rowOut[x] = liq_color{0, 0, 0, 255};
}

std::vector<PaletteColor> paletteOf(liq_result* result) {
  const liq_palette* palette = liq_get_palette(result);
  std::vector<PaletteColor> colors;
  colors.reserve(palette->count);
  for (unsigned i = 0; i < palette->count; ++i) {
    colors.push_back(PaletteColor{palette->entries[i].r, palette->entries[i].g, palette->entries[i].b});
  }
  return colors;
}

Image sourceImage(liq_attr* attr, FrameSource& source, int width, int height) {
  return Image(liq_image_create_custom(attr, readRow, &source, width, height, 0));
}

// libimagequant may refine the palette while it remaps an image, so the palette that goes with
// the indexes is the one read after remapping, even when the frames share one quantisation.
bool remap(liq_result* result, liq_image* image, IndexedFrame& frame, int width, int height, float dithering) {
  liq_set_dithering_level(result, dithering);
  frame.indexes.resize(static_cast<std::size_t>(width) * height);
  if (liq_write_remapped_image(result, image, frame.indexes.data(), frame.indexes.size()) != LIQ_OK) return false;
  frame.palette = paletteOf(result);
  return true;
}

}  // namespace

std::optional<IndexedAnimation> indexFrames(const std::vector<QImage>& input, const Quantisation& quantisation) {
  if (input.empty()) return std::nullopt;
  std::vector<QImage> frames;
  frames.reserve(input.size());
  IndexedAnimation animation;
  for (const QImage& image : input) {
    if (image.isNull()) return std::nullopt;
    frames.push_back(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    animation.width = std::max(animation.width, image.width());
    animation.height = std::max(animation.height, image.height());
  }
  const int width = animation.width;
  const int height = animation.height;

  Attr attr(liq_attr_create());
  if (!attr) return std::nullopt;
  // One index stays free for the transparent pixels of later frames.
  liq_set_max_colors(attr.get(), 255);
  liq_set_speed(attr.get(), std::clamp(quantisation.speed, 1, 10));
  animation.frames.resize(frames.size());

  const float dithering = std::clamp(quantisation.dithering, 0.0f, 1.0f);
  if (quantisation.palette == PaletteMode::perFrame) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
      FrameSource source{&frames[i]};
      Image image = sourceImage(attr.get(), source, width, height);
      liq_result* raw = nullptr;
      if (!image || liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK) return std::nullopt;
      Result result(raw);
      if (!remap(result.get(), image.get(), animation.frames[i], width, height, dithering)) return std::nullopt;
    }
    return animation;
  }

  Histogram histogram(liq_histogram_create(attr.get()));
  if (!histogram) return std::nullopt;
  for (QImage& frame : frames) {
    FrameSource source{&frame};
    Image image = sourceImage(attr.get(), source, width, height);
    if (!image || liq_histogram_add_image(histogram.get(), attr.get(), image.get()) != LIQ_OK) return std::nullopt;
  }
  liq_result* raw = nullptr;
  if (liq_histogram_quantize(histogram.get(), attr.get(), &raw) != LIQ_OK) return std::nullopt;
  Result result(raw);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    FrameSource source{&frames[i]};
    Image image = sourceImage(attr.get(), source, width, height);
    if (!image || !remap(result.get(), image.get(), animation.frames[i], width, height, dithering)) return std::nullopt;
  }
  return animation;
}

}  // namespace rollagram::gif
