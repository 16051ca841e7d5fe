#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <cstdlib>

#include "editor/annotation_editor.h"
#include "editor/annotation_render.h"
#include "editor/image_ops.h"

namespace {

using rollagram::editor::AnnotationEditor;
using rollagram::editor::AnnotationTool;
using Mouse = AnnotationEditor::Mouse;

// A 1920 × 40000 stitched page: stripes, so no row is trivially equal to a blank one.
const QImage& tallImage() {
  static const QImage image = [] {
    QImage tall(1920, 40000, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < tall.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(tall.scanLine(y));
      for (int x = 0; x < tall.width(); ++x) row[x] = qRgb((x / 8) % 256, (y / 3) % 256, 200);
    }
    return tall;
  }();
  return image;
}

void BM_PencilDragEvent(benchmark::State& state) {
  AnnotationEditor editor;
  editor.openResult(tallImage());
  editor.selectToolByTag(404);
  editor.handleMouse(Mouse::press, {500, 20000});
  editor.handleMouse(Mouse::drag, {510, 20010});  // the stroke's one copy of the image
  int i = 0;
  for (auto _ : state) {
    const double d = 10 * (i++ % 40);
    benchmark::DoNotOptimize(editor.handleMouse(Mouse::drag, {520 + d, 20020 + d}));
  }
}
BENCHMARK(BM_PencilDragEvent)->Unit(benchmark::kMicrosecond);

// The same segment drawn into a whole new copy of the image (renderShape), against drawing in place.
void BM_PencilSegmentWholeImage(benchmark::State& state) {
  const QImage& image = tallImage();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        rollagram::editor::renderShape(image, AnnotationTool::brush, Qt::red, {520, 20020}, {530, 20030}, 1.0, 3.0));
  }
}
BENCHMARK(BM_PencilSegmentWholeImage)->Unit(benchmark::kMillisecond);

void BM_MosaicDragEvent(benchmark::State& state) {
  AnnotationEditor editor;
  editor.openResult(tallImage());
  editor.applyMosaic({100, 100});  // the first drag takes the image's one copy
  int i = 0;
  for (auto _ : state) {
    const double d = 7 * (i++ % 100);
    benchmark::DoNotOptimize(editor.applyMosaic({400 + d, 20000 + d}));
  }
}
BENCHMARK(BM_MosaicDragEvent)->Unit(benchmark::kMicrosecond);

// 20 pencil strokes of 10 segments each; reports the bytes the undo history holds afterwards.
void BM_TwentyPencilStrokes(benchmark::State& state) {
  qint64 held = 0;
  for (auto _ : state) {
    AnnotationEditor editor;
    editor.openResult(tallImage());
    editor.selectToolByTag(404);
    for (int stroke = 0; stroke < 20; ++stroke) {
      const double y = 1000 + 1900 * stroke;
      editor.handleMouse(Mouse::press, {200, y});
      for (int step = 1; step <= 10; ++step) editor.handleMouse(Mouse::drag, {200 + 60 * step, y + 15 * step});
      editor.handleMouse(Mouse::release, {800, y + 150});
    }
    held = editor.historyBytes();
  }
  state.counters["history_MB"] = double(held) / (1024.0 * 1024.0);
  state.counters["image_MB"] = double(tallImage().sizeInBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_TwentyPencilStrokes)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
