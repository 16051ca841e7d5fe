#include "gif/indexed_frames.h"

#include <libimagequant.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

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

// Pixels as libimagequant reads them: opaque, premultiplied channels being the colour composited
// on black. Rows past the image's right edge are black.
void copyRow(const QImage* image, int row, liq_color rowOut[], int width) {
  const int inside = image && row < image->height() ? std::min(width, image->width()) : 0;
  const auto* line = inside > 0 ? reinterpret_cast<const QRgb*>(image->constScanLine(row)) : nullptr;
  const bool straightAlpha = image && image->format() == QImage::Format_ARGB32;
  for (int x = 0; x < inside; ++x) {
    const QRgb pixel = straightAlpha ? qPremultiply(line[x]) : line[x];
    rowOut[x] = liq_color{static_cast<unsigned char>(qRed(pixel)), static_cast<unsigned char>(qGreen(pixel)),
                          static_cast<unsigned char>(qBlue(pixel)), 255};
  }
  for (int x = inside; x < width; ++x) rowOut[x] = liq_color{0, 0, 0, 255};
}

// One frame as libimagequant reads it: rows converted on demand, so no RGBA copy of the whole
// recording is ever made.
struct FrameSource {
  const QImage* image;
};

void readRow(liq_color rowOut[], int row, int width, void* userInfo) {
  copyRow(static_cast<FrameSource*>(userInfo)->image, row, rowOut, width);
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

// libimagequant spreads its loops over OpenMP threads that spin while they wait for more work.
// Frames are spread over our own threads instead, and each keeps libimagequant on the thread it
// calls from, so the cores are not oversubscribed by spinning helpers.
class SingleThreadedQuantiser {
 public:
  SingleThreadedQuantiser() : before_(omp_get_max_threads()) { omp_set_num_threads(1); }
  ~SingleThreadedQuantiser() { omp_set_num_threads(before_); }
  SingleThreadedQuantiser(const SingleThreadedQuantiser&) = delete;
  SingleThreadedQuantiser& operator=(const SingleThreadedQuantiser&) = delete;

 private:
  int before_;
};

// Calls work(worker, i) for every i below count, on up to `workers` threads; worker is the
// thread's number. False when any call returned false.
template <typename Work>
bool forEachFrame(std::size_t count, int workers, Work work) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto run = [&](int worker) {
    const SingleThreadedQuantiser single;
    for (std::size_t i = next++; i < count && !failed; i = next++) {
      if (!work(worker, i)) failed = true;
    }
  };
  std::vector<std::thread> helpers;
  for (int worker = 1; worker < workers; ++worker) {
    try {
      helpers.emplace_back(run, worker);
    } catch (const std::system_error&) {
      break;  // fewer threads: the ones running share the rest
    }
  }
  run(0);
  for (std::thread& helper : helpers) helper.join();
  return !failed;
}

int workerCount(std::size_t frames, int wanted) {
  const auto threads =
      static_cast<std::size_t>(wanted > 0 ? wanted : std::max(1u, std::thread::hardware_concurrency()));
  return static_cast<int>(std::clamp<std::size_t>(std::min(threads, frames), 1, 16));
}

}  // namespace

std::optional<IndexedAnimation> indexFrames(const std::vector<QImage>& input, const Quantisation& quantisation) {
  if (input.empty()) return std::nullopt;
  std::vector<QImage> frames;
  frames.reserve(input.size());
  IndexedAnimation animation;
  for (const QImage& image : input) {
    if (image.isNull()) return std::nullopt;
    const bool readable = image.format() == QImage::Format_ARGB32_Premultiplied ||
                          image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32;
    frames.push_back(readable ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    animation.width = std::max(animation.width, image.width());
    animation.height = std::max(animation.height, image.height());
  }
  const int width = animation.width;
  const int height = animation.height;

  Attr attr(liq_attr_create());
  if (!attr) return std::nullopt;
  // One index stays free for the transparent pixels of later frames.
  liq_set_max_colors(attr.get(), 255);
  {
    // libimagequant picks some of its work by the thread count it sees when the speed is set;
    // setting it single-threaded keeps the result the same on every machine.
    const SingleThreadedQuantiser single;
    liq_set_speed(attr.get(), std::clamp(quantisation.speed, 1, 10));
  }
  animation.frames.resize(frames.size());

  const float dithering = std::clamp(quantisation.dithering, 0.0f, 1.0f);
  const int workers = workerCount(frames.size(), quantisation.threads);
  if (quantisation.palette == PaletteMode::perFrame) {
    const bool done = forEachFrame(frames.size(), workers, [&](int, std::size_t i) {
      const Attr own(liq_attr_copy(attr.get()));  // quantising is given the settings to change
      if (!own) return false;
      FrameSource source{&frames[i]};
      Image image = sourceImage(own.get(), source, width, height);
      liq_result* raw = nullptr;
      if (!image || liq_image_quantize(image.get(), own.get(), &raw) != LIQ_OK) return false;
      Result result(raw);
      return remap(result.get(), image.get(), animation.frames[i], width, height, dithering);
    });
    return done ? std::optional(std::move(animation)) : std::nullopt;
  }

  std::vector<Result> results;  // one per worker: remapping writes into the result it uses
  {
    const SingleThreadedQuantiser single;
    Histogram histogram(liq_histogram_create(attr.get()));
    if (!histogram) return std::nullopt;
    for (QImage& frame : frames) {
      FrameSource source{&frame};
      Image image = sourceImage(attr.get(), source, width, height);
      if (!image || liq_histogram_add_image(histogram.get(), attr.get(), image.get()) != LIQ_OK) return std::nullopt;
    }
    liq_result* raw = nullptr;
    if (liq_histogram_quantize(histogram.get(), attr.get(), &raw) != LIQ_OK) return std::nullopt;
    const Result chosen(raw);
    // A result remaps with a palette it may refine per image; every worker gets a result whose
    // palette is the chosen one held fixed, so every frame shares it exactly and comes out the
    // same whichever thread remaps it.
    const liq_palette* palette = liq_get_palette(chosen.get());
    std::vector<liq_histogram_entry> entries;
    for (unsigned c = 0; c < palette->count; ++c) entries.push_back(liq_histogram_entry{palette->entries[c], 1});
    Attr exact(liq_attr_copy(attr.get()));
    if (!exact || liq_set_max_colors(exact.get(), static_cast<int>(std::max(2u, palette->count))) != LIQ_OK) {
      return std::nullopt;
    }
    for (int worker = 0; worker < workers; ++worker) {
      Histogram fixed(liq_histogram_create(exact.get()));
      if (!fixed || liq_histogram_add_colors(fixed.get(), exact.get(), entries.data(), static_cast<int>(entries.size()),
                                             0) != LIQ_OK) {
        return std::nullopt;
      }
      for (const liq_histogram_entry& entry : entries) {
        if (liq_histogram_add_fixed_color(fixed.get(), entry.color, 0) != LIQ_OK) return std::nullopt;
      }
      liq_result* held = nullptr;
      if (liq_histogram_quantize(fixed.get(), exact.get(), &held) != LIQ_OK) return std::nullopt;
      results.emplace_back(held);
    }
  }
  const bool done = forEachFrame(frames.size(), workers, [&](int worker, std::size_t i) {
    FrameSource source{&frames[i]};
    Image image = sourceImage(attr.get(), source, width, height);
    return image && remap(results[static_cast<std::size_t>(worker)].get(), image.get(), animation.frames[i], width,
                          height, dithering);
  });
  return done ? std::optional(std::move(animation)) : std::nullopt;
}

}  // namespace rollagram::gif
