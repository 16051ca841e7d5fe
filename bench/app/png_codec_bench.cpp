// PNG writer settings and readers for screen content, on the frame set of the stitch measurement
// (screen_frames.h): 30 frames of 1920×1080 and their 1920×16106 join, light, dark, and light with
// photographs in place of its pictures (the worst case for settings tuned to text).
//
//   bench_png_codec --benchmark_filter=encode    Qt's writer as before, Qt's writer without alpha at
//                                                the levels its quality reaches, and libpng at every
//                                                filter, level and strategy (libspng for a few)
//   bench_png_codec --benchmark_filter=decode    the 30 frames as written before (written_today) and
//                                                as the program writes them now, by Qt and libspng,
//                                                and the stitch command's reader on 1 and 2 threads
//
// Counters: `bytes` is the PNG's size and `vs_today` its size over what the program wrote before
// (Qt's writer at its defaults, RGBA). Every encoding is decoded once, untimed, and must give the
// exact pixels back, and every reader must give the frames' exact pixels, or the benchmark fails.
// The whole run takes about ten minutes; compare CPU times on a busy machine.

#include <benchmark/benchmark.h>
#include <spng.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <string>
#include <utility>
#include <vector>

#include "app/image_files.h"
#include "core/png_writer.h"
#include "screen_frames.h"

namespace rollagram::bench {
namespace {

using core::PngFilters;
using core::PngSettings;
using core::ZlibStrategy;

QByteArray qtWriter(const QImage& image, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  writer.setQuality(quality);
  if (!writer.write(image)) return {};
  return bytes;
}

// One page to encode: as the program handed it to Qt's writer before (ARGB32_Premultiplied, opaque)
// and without the alpha channel (RGB32), with the size Qt's writer made of it at its defaults.
struct Page {
  QImage today;
  QImage opaque;
  qint64 todayBytes = 0;
};

Page pageOf(const QImage& image) {
  Page page;
  page.today = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  page.opaque = image.convertToFormat(QImage::Format_RGB32);
  page.todayBytes = qtWriter(page.today, -1).size();
  return page;
}

enum class Input { page, dark, photos };

struct Material {
  Page pages[3];               // by Input: the joined light page, the dark one, the light one with photographs
  std::vector<QImage> frames;  // the light page's frames, ARGB32_Premultiplied as the stitcher takes them
};

const Material& material() {
  static const Material m = [] {
    Material out;
    const ScreenFrames light = renderScreenFrames();
    out.pages[int(Input::page)] = pageOf(light.stitched());
    out.pages[int(Input::dark)] = pageOf(renderScreenFrames(true).stitched());
    out.pages[int(Input::photos)] = pageOf(withPhotos(light));
    out.frames = light.frames();
    return out;
  }();
  return m;
}

bool samePixels(const QImage& decoded, const QImage& expected) {
  return decoded.size() == expected.size() &&
         decoded.convertToFormat(QImage::Format_RGB32) == expected.convertToFormat(QImage::Format_RGB32);
}

void report(benchmark::State& state, const QByteArray& bytes, const Page& page) {
  const QImage& expected = page.opaque;
  if (!samePixels(QImage::fromData(bytes, "png"), expected))
    state.SkipWithError("the PNG does not decode to the image");
  state.counters["bytes"] = double(bytes.size());
  state.counters["vs_today"] = double(bytes.size()) / double(page.todayBytes);
  state.SetBytesProcessed(state.iterations() * qint64(expected.width()) * expected.height() * 3);
}

// ---- encoding the joined image ----

// What the program wrote before: the ARGB32_Premultiplied join (opaque), as RGBA with Qt's defaults.
void encodeQtToday(benchmark::State& state, Input input) {
  const Page& page = material().pages[int(input)];
  QByteArray bytes;
  for (auto _ : state) bytes = qtWriter(page.today, -1);
  report(state, bytes, page);
}

// Qt's writer given an opaque RGB32 image, with the quality that maps to zlib level `level`
// (Qt 6.4: level = (100 − quality) × 9 / 91, so quality 90 and above store without compression).
void encodeQtRgb(benchmark::State& state, Input input, int level) {
  const Page& page = material().pages[int(input)];
  const int quality = level < 0 ? -1 : 100 - (level * 91 + 8) / 9;
  QByteArray bytes;
  for (auto _ : state) bytes = qtWriter(page.opaque, quality);
  report(state, bytes, page);
}

void encodeLibpng(benchmark::State& state, Input input, PngSettings settings) {
  const Page& page = material().pages[int(input)];
  QByteArray bytes;
  for (auto _ : state) bytes = core::pngBytes(page.opaque, settings);
  report(state, bytes, page);
}

// libspng on RGB rows (it takes the PNG's own byte order), for the same settings.
QByteArray spngBytes(const QImage& image, const PngSettings& settings) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, settings.zlibLevel);
  const int strategies[] = {0 /* Z_DEFAULT_STRATEGY */, 1 /* Z_FILTERED */, 3 /* Z_RLE */};
  spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, strategies[int(settings.strategy)]);
  const int filters[] = {SPNG_FILTER_CHOICE_NONE,
                         SPNG_FILTER_CHOICE_SUB,
                         SPNG_FILTER_CHOICE_UP,
                         SPNG_FILTER_CHOICE_PAETH,
                         SPNG_FILTER_CHOICE_NONE | SPNG_FILTER_CHOICE_SUB | SPNG_FILTER_CHOICE_UP,
                         SPNG_FILTER_CHOICE_ALL};
  spng_set_option(ctx, SPNG_FILTER_CHOICE, filters[int(settings.filters)]);
  spng_ihdr ihdr{};
  ihdr.width = uint32_t(rgb.width());
  ihdr.height = uint32_t(rgb.height());
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  spng_set_ihdr(ctx, &ihdr);
  QByteArray out;
  if (spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) == 0) {
    int status = 0;
    for (int y = 0; y < rgb.height() && status == 0; ++y)
      status = spng_encode_row(ctx, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    size_t length = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(ctx, &length, &error);
    if (status == SPNG_EOI && buffer != nullptr) out = QByteArray(static_cast<const char*>(buffer), qsizetype(length));
    free(buffer);
  }
  spng_ctx_free(ctx);
  return out;
}

void encodeSpng(benchmark::State& state, Input input, PngSettings settings) {
  const Page& page = material().pages[int(input)];
  QByteArray bytes;
  for (auto _ : state) bytes = spngBytes(page.opaque, settings);
  report(state, bytes, page);
}

// ---- decoding the frames ----

std::vector<QByteArray> encodedFrames(bool today) {
  std::vector<QByteArray> out;
  for (const QImage& frame : material().frames) {
    out.push_back(today ? qtWriter(frame, -1) : core::pngBytes(frame.convertToFormat(QImage::Format_RGB32)));
  }
  return out;
}

QImage decodeQt(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer, "png");
  return reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage decodeSpng(const QByteArray& bytes) {
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, bytes.constData(), size_t(bytes.size()));
  spng_ihdr ihdr{};
  QImage image;
  if (spng_get_ihdr(ctx, &ihdr) == 0) {
    image = QImage(int(ihdr.width), int(ihdr.height), QImage::Format_RGBA8888);
    if (spng_decode_image(ctx, image.bits(), size_t(image.sizeInBytes()), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0)
      image = QImage();
  }
  spng_ctx_free(ctx);
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void decode(benchmark::State& state, bool today, QImage (*decoder)(const QByteArray&)) {
  const std::vector<QByteArray> files = encodedFrames(today);
  qint64 total = 0;
  for (const QByteArray& file : files) total += file.size();
  std::vector<QImage> images(files.size());
  for (auto _ : state) {
    for (size_t k = 0; k < files.size(); ++k) images[k] = decoder(files[k]);
  }
  for (size_t k = 0; k < files.size(); ++k) {
    if (!samePixels(images[k], material().frames[k])) state.SkipWithError("a frame decoded to other pixels");
  }
  state.counters["bytes"] = double(total);
  state.SetBytesProcessed(state.iterations() * qint64(files.size()) * kFrameWidth * kFrameHeight * 4);
}

// The product's reader: the 30 frame files (as written before) on 1 or more threads.
void decodeFiles(benchmark::State& state) {
  static QTemporaryDir dir;
  static const QStringList paths = [] {
    QStringList out;
    const std::vector<QByteArray> files = encodedFrames(true);
    for (size_t k = 0; k < files.size(); ++k) {
      QFile file(dir.filePath(QStringLiteral("frame%1.png").arg(k)));
      if (file.open(QIODevice::WriteOnly)) file.write(files[k]);
      out << file.fileName();
    }
    return out;
  }();
  std::vector<app::ImageFile> images;
  for (auto _ : state) images = app::readImageFiles(paths, QImage::Format_ARGB32_Premultiplied, int(state.range(0)));
  for (size_t k = 0; k < images.size(); ++k) {
    if (!samePixels(images[k].image, material().frames[k])) state.SkipWithError("a frame decoded to other pixels");
  }
  state.SetBytesProcessed(state.iterations() * qint64(paths.size()) * kFrameWidth * kFrameHeight * 4);
}

std::string settingsName(const PngSettings& s) {
  const char* filters[] = {"none", "sub", "up", "paeth", "fast", "all"};
  const char* strategies[] = {"standard", "filtered", "rle"};
  return std::string(filters[int(s.filters)]) + "/level" + std::to_string(s.zlibLevel) + "/" +
         strategies[int(s.strategy)];
}

template <typename... Args>
void add(const std::string& name, int iterations, Args&&... args) {
  benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...)
      ->Iterations(iterations)
      ->Unit(benchmark::kMillisecond);
}

void registerAll() {
  const std::pair<Input, std::string> inputs[] = {
      {Input::page, "page"}, {Input::dark, "dark"}, {Input::photos, "photos"}};
  for (const auto& [input, name] : inputs) {
    add("encode/" + name + "/qt_today_rgba", 2, encodeQtToday, input);
    for (int level : {-1, 1, 2, 3})
      add("encode/" + name + "/qt_rgb/level" + std::to_string(level), 2, encodeQtRgb, input, level);
  }
  // Every filter, level and strategy on the light page.
  for (PngFilters filters :
       {PngFilters::none, PngFilters::sub, PngFilters::up, PngFilters::paeth, PngFilters::fast, PngFilters::all}) {
    for (int level : {1, 2, 3, 4, 5, 6}) {
      for (ZlibStrategy strategy : {ZlibStrategy::standard, ZlibStrategy::filtered, ZlibStrategy::rle}) {
        const PngSettings settings{level, filters, strategy};
        add("encode/page/libpng/" + settingsName(settings), 2, encodeLibpng, Input::page, settings);
      }
    }
  }
  // The light page's front runners (and OpenCV's defaults) on the dark page and the page with photographs.
  const PngSettings candidates[] = {
      {4, PngFilters::none, ZlibStrategy::standard},  {5, PngFilters::none, ZlibStrategy::standard},
      {6, PngFilters::none, ZlibStrategy::standard},  {4, PngFilters::up, ZlibStrategy::standard},
      {5, PngFilters::up, ZlibStrategy::standard},    {6, PngFilters::up, ZlibStrategy::standard},
      {5, PngFilters::paeth, ZlibStrategy::standard}, {6, PngFilters::paeth, ZlibStrategy::standard},
      {6, PngFilters::fast, ZlibStrategy::standard},  {6, PngFilters::all, ZlibStrategy::standard},
      {1, PngFilters::sub, ZlibStrategy::rle}};
  for (const auto& [input, name] : inputs) {
    if (input == Input::page) continue;
    for (const PngSettings& settings : candidates)
      add("encode/" + name + "/libpng/" + settingsName(settings), 2, encodeLibpng, input, settings);
  }
  for (const PngSettings& settings : {PngSettings{1, PngFilters::sub, ZlibStrategy::rle}, core::screenContentPng(),
                                      PngSettings{6, PngFilters::all, ZlibStrategy::filtered}}) {
    add("encode/page/spng/" + settingsName(settings), 2, encodeSpng, Input::page, settings);
  }
  for (bool today : {true, false}) {
    const std::string written = today ? "written_today" : "written_now";
    add("decode/qt/" + written, 3, decode, today, decodeQt);
    add("decode/spng/" + written, 3, decode, today, decodeSpng);
  }
  benchmark::RegisterBenchmark("decode/files", decodeFiles)
      ->Arg(1)
      ->Arg(2)
      ->ArgName("threads")
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace
}  // namespace rollagram::bench

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  rollagram::bench::registerAll();
  rollagram::bench::material();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
