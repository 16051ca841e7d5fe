// Encoding a 15-second recording (225 frames of 480×270): wall time per encode, and as counters
// the file size and the SSIM of the decoded frames against the source. The frames are drawn
// screen-like content, or, with ROLLAGRAM_GIF_FRAMES=DIR, the PNG files f000.png … f224.png in
// DIR (bench_gif_doc_frames writes a recording of scrolling documentation there).
// BM_FfmpegTwoPassPalette runs the same frames through ffmpeg (palettegen stats_mode=diff, then
// paletteuse dither=sierra2_4a) when ffmpeg is on the PATH, for comparison only.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>

#include "gif/gif_encoder.h"
#include "gif/gif_reader.h"
#include "screen_content.h"
#include "ssim.h"

namespace {

using rollagram::bench::screenRecording;
using rollagram::bench::sequenceSSIM;
using rollagram::gif::EncodeOptions;
using rollagram::gif::PaletteMode;

constexpr int kFrames = 225;
constexpr double kFrameSeconds = 1.0 / 15;

const std::vector<QImage>& recording() {
  static const std::vector<QImage> frames = [] {
    const QString dir = qEnvironmentVariable("ROLLAGRAM_GIF_FRAMES");
    if (dir.isEmpty()) return screenRecording(kFrames);
    std::vector<QImage> files;
    for (int i = 0; i < kFrames; ++i) {
      QImage frame(QDir(dir).filePath(QString::asprintf("f%03d.png", i)));
      if (frame.isNull()) break;
      files.push_back(frame.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    return files;
  }();
  return frames;
}

void reportFile(benchmark::State& state, const QString& path) {
  state.counters["bytes"] = static_cast<double>(QFileInfo(path).size());
  const auto gif = rollagram::testing::readGIF(path);
  if (!gif) {
    state.SkipWithError("the GIF does not decode");
    return;
  }
  const auto quality = sequenceSSIM(recording(), kFrameSeconds, gif->shown, gif->delays);
  state.counters["frames"] = static_cast<double>(gif->shown.size());
  state.counters["ssim"] = quality.mean;
  state.counters["ssim_min"] = quality.min;
  state.counters["psnr_db"] = quality.psnr;
  int total = 0;
  for (int delay : gif->delays) total += delay;
  state.counters["duration_cs"] = total;
}

// Arguments: palette per frame (0/1), changed area only (0/1), dithering in tenths, libimagequant speed.
void BM_EncodeGIF(benchmark::State& state) {
  EncodeOptions options;
  options.palette = state.range(0) == 0 ? PaletteMode::shared : PaletteMode::perFrame;
  options.onlyChangedArea = state.range(1) != 0;
  options.dithering = static_cast<float>(state.range(2)) / 10.0f;
  options.speed = static_cast<int>(state.range(3));
  state.SetLabel(std::string(options.palette == PaletteMode::shared ? "shared palette" : "palette per frame") +
                 (options.onlyChangedArea ? ", changed area" : ", full frames") + ", dithering " +
                 std::to_string(state.range(2) / 10.0).substr(0, 3) + ", speed " + std::to_string(options.speed));
  QTemporaryDir dir;
  const QString path = dir.filePath("out.gif");
  const std::vector<QImage>& frames = recording();
  for (auto _ : state) {
    if (!rollagram::gif::encodeGIF(frames, kFrameSeconds, path, options)) state.SkipWithError("encoding failed");
  }
  reportFile(state, path);
}
BENCHMARK(BM_EncodeGIF)
    ->ArgNames({"perFrame", "changedArea", "dither10", "speed"})
    ->Args({0, 1, 10, 4})  // what recordings use
    ->Args({1, 1, 10, 4})
    ->Args({0, 0, 10, 4})
    ->Args({0, 1, 5, 4})
    ->Args({0, 1, 0, 4})
    ->Args({0, 1, 0, 5})
    ->Args({0, 1, 0, 6})
    ->Args({0, 1, 10, 6})
    ->Args({0, 1, 10, 8})
    ->Args({0, 1, 5, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

bool run(const QStringList& arguments) {
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
  return ffmpeg.waitForFinished(600000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

void BM_FfmpegTwoPassPalette(benchmark::State& state) {
  QTemporaryDir dir;
  const std::vector<QImage>& frames = recording();
  for (std::size_t i = 0; i < frames.size(); ++i) frames[i].save(dir.filePath(QString::asprintf("f%03zu.png", i)));
  const QString input = dir.filePath("f%03d.png"), palette = dir.filePath("palette.png"), out = dir.filePath("out.gif");
  rusage before{};
  ::getrusage(RUSAGE_CHILDREN, &before);
  for (auto _ : state) {
    const bool ok =
        run({"-v", "error", "-y", "-framerate", "15", "-i", input, "-vf", "palettegen=stats_mode=diff", palette}) &&
        run({"-v", "error", "-y", "-framerate", "15", "-i", input, "-i", palette, "-lavfi",
             "paletteuse=dither=sierra2_4a", "-loop", "0", out});
    if (!ok) {
      state.SkipWithError("ffmpeg is not installed or failed");
      return;
    }
  }
  rusage after{};
  ::getrusage(RUSAGE_CHILDREN, &after);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  // ffmpeg's own CPU time per run (the benchmark's CPU column counts only this process).
  state.counters["ffmpeg_cpu_s"] =
      (seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) - seconds(before.ru_stime)) /
      static_cast<double>(state.iterations());
  reportFile(state, out);
}
BENCHMARK(BM_FfmpegTwoPassPalette)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
