// What a user meets after a long scrolling capture: a 1920 × 120 000 result (0.9 GB) opened in the
// result window, zoomed and scrolled, annotated, undone, saved, copied, dragged out, pinned, and
// added to the history. Each benchmark times one step after setting up what it needs untimed, and
// reports the peak resident memory the step reached (peak_MB) and how far above the memory before
// the step that was (step_MB), read from /proc/self/status after resetting the peak.
//
//   bench_tall_result [--benchmark_filter=…]      (offscreen; the clipboard is Qt's own)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/log.h"
#include "editor/annotation_editor.h"
#include "editor/output.h"
#include "editor/pin_window.h"
#include "editor/result_image_view.h"
#include "editor/result_window.h"
#include "history/capture_history.h"
#include "stitch/coordinate_stitcher.h"
#include "stitch/pair_measurement.h"
#include "support/document_fixture.h"

namespace {

using namespace rollagram;
using editor::AnnotationEditor;
using editor::ResultWindow;

constexpr int kWidth = 1920;
constexpr int kHeight = 120000;

// A rendered document page, 12 000 rows of text, code, tables and pictures, repeated down to
// 120 000 rows: screen content as a stitched capture holds it. Repeats are further apart than
// PNG's compression window, so they compress like new content.
const QImage& tallResult() {
  static const QImage image = [] {
    support::DocumentOptions options;
    options.widthPoints = kWidth;
    options.minHeightPoints = 12000;
    // Tables and blank stretches shorter than the overlaps auto-scroll leaves: every join proven.
    options.minTableRows = 3;
    options.maxTableRows = 5;
    options.minBlankPoints = 40;
    options.maxBlankPoints = 100;
    const support::Document doc = support::Document::render(options);
    const QImage page = doc.content().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage tall(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kHeight; ++y) {
      std::memcpy(tall.scanLine(y), page.constScanLine(y % page.height()), size_t(page.bytesPerLine()));
    }
    return tall;
  }();
  return image;
}

double statusMegabytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024.0;
  }
  return 0;
}

// Resets the kernel's peak of this process's resident memory to what it holds now.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

class MemoryScope {
 public:
  MemoryScope() {
    resetPeak();
    before_ = statusMegabytes("VmRSS:");
  }
  void report(benchmark::State& state) const {
    const double peak = statusMegabytes("VmHWM:");
    state.counters["peak_MB"] = peak;
    state.counters["step_MB"] = peak - before_;
  }

 private:
  double before_ = 0;
};

// The window as the application opens it on a 1920 × 1080 screen.
std::unique_ptr<ResultWindow> openWindow(AnnotationEditor& editor) {
  auto window = std::make_unique<ResultWindow>(editor, tallResult(), QRectF(0, 0, 1920, 1080));
  window->reportProblem = [](const QString& message, const QString& reason) {
    qWarning("%s: %s", qPrintable(message), qPrintable(reason));
  };
  window->show();
  return window;
}

// Paints what the window shows, as the screen would get it.
void paint(ResultWindow& window) { benchmark::DoNotOptimize(window.grab()); }

void send(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// A rectangle dragged with ten moves over rows near `row` of the image, each move repainting.
void dragRectangle(ResultWindow& window, AnnotationEditor& editor, int row) {
  // The button toggles: pressed again it would turn the tool off and the drag would drag the image out.
  if (editor.tool() != editor::AnnotationTool::rect) window.selectAnnotationTool(402);
  QWidget* view = window.imageView();
  const double y = row * window.zoom();
  window.scrollArea()->verticalScrollBar()->setValue(int(y) - 300);
  const QPointF from(200, y);
  send(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
  for (int step = 1; step <= 10; ++step) {
    send(view, QEvent::MouseMove, from + QPointF(60 * step, 20 * step), Qt::LeftButton);
    paint(window);
  }
  send(view, QEvent::MouseButtonRelease, from + QPointF(600, 200), Qt::NoButton);
  paint(window);
}

// The capture itself: 1920 × 1080 frames of the tall result at uneven steps of about half a frame
// (what auto-scroll takes), stitched, once with the joins the capture measured as it went (the
// premeasured table) and once measuring every join here. The result must be the tall image.
void BM_StitchTallCapture(benchmark::State& state) {
  const bool premeasured = state.range(0) != 0;
  const QImage& tall = tallResult();
  std::vector<stitch::CapturedFrame> frames;
  stitch::DeltaCache table;
  const int steps[] = {540, 610, 480, 570, 520, 600, 500};
  for (int top = 0, k = 0;; ++k) {
    stitch::CapturedFrame frame;
    frame.image = tall.copy(0, top, kWidth, 1080);
    frame.timestamp = 100.0 + k;
    frames.push_back(frame);
    if (premeasured && k > 0) {
      const stitch::PairMeasurement m = stitch::measureImagePair(frames[size_t(k) - 1].image, frame.image, 0, false);
      table[frame.timestamp] = {double(m.offset), m.confidence, frames[size_t(k) - 1].timestamp, m.verified()};
    }
    if (top + 1080 == kHeight) break;
    top = std::min(top + steps[k % 7], kHeight - 1080);
  }
  core::Log::Capture quiet;
  for (auto _ : state) {
    MemoryScope memory;
    const stitch::StitchResult result = stitch::CoordinateStitcher().stitch(frames, table, 1.0);
    memory.report(state);
    if (result.image != tall) state.SkipWithError("not the tall image");
    state.counters["frames"] = double(frames.size());
  }
}
BENCHMARK(BM_StitchTallCapture)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_OpenInResultWindow(benchmark::State& state) {
  tallResult();
  for (auto _ : state) {
    MemoryScope memory;
    AnnotationEditor editor;
    auto window = openWindow(editor);
    paint(*window);
    memory.report(state);
  }
}
BENCHMARK(BM_OpenInResultWindow)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ZoomAndScroll(benchmark::State& state) {
  AnnotationEditor editor;
  auto window = openWindow(editor);
  QScrollBar* scroll = window->scrollArea()->verticalScrollBar();
  for (auto _ : state) {
    MemoryScope memory;
    window->zoomInResult();
    scroll->setValue(scroll->maximum() / 2);
    paint(*window);
    window->zoomOutResult();
    window->zoomOutResult();
    scroll->setValue(scroll->maximum());
    paint(*window);
    window->fitResult();
    scroll->setValue(scroll->maximum() / 3);
    paint(*window);
    memory.report(state);
  }
}
BENCHMARK(BM_ZoomAndScroll)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The first edit of a result still shared with the capture (as the application's is) copies it once.
void BM_FirstAnnotation(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    AnnotationEditor editor;
    auto window = openWindow(editor);
    paint(*window);
    state.ResumeTiming();
    MemoryScope memory;
    dragRectangle(*window, editor, 110000);
    memory.report(state);
  }
}
BENCHMARK(BM_FirstAnnotation)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LaterAnnotation(benchmark::State& state) {
  AnnotationEditor editor;
  auto window = openWindow(editor);
  dragRectangle(*window, editor, 1000);
  int row = 5000;
  for (auto _ : state) {
    MemoryScope memory;
    dragRectangle(*window, editor, row);
    row = (row + 9000) % 118000;
    memory.report(state);
  }
  state.counters["history_MB"] = double(editor.historyBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LaterAnnotation)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_UndoAndRedo(benchmark::State& state) {
  AnnotationEditor editor;
  auto window = openWindow(editor);
  dragRectangle(*window, editor, 100000);
  for (auto _ : state) {
    MemoryScope memory;
    window->undoEdit();
    paint(*window);
    window->redoEdit();
    paint(*window);
    memory.report(state);
  }
}
BENCHMARK(BM_UndoAndRedo)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// The edited result, as Save, Copy and drag-out get it.
const QImage& editedResult() {
  static AnnotationEditor editor;
  static const bool edited = [] {
    auto window = openWindow(editor);
    dragRectangle(*window, editor, 60000);
    return true;
  }();
  (void)edited;
  return editor.resultImage();
}

void save(benchmark::State& state, core::ImageFormat format, const char* name) {
  const QImage& image = editedResult();
  QTemporaryDir dir;
  const QString path = dir.filePath(QString::fromLatin1(name));
  qint64 bytes = 0;
  for (auto _ : state) {
    MemoryScope memory;
    QString problem;
    if (!editor::writeImageFile(image, path, format, &problem)) state.SkipWithError(qPrintable(problem));
    memory.report(state);
    bytes = QFile(path).size();
  }
  state.counters["file_MB"] = double(bytes) / (1024.0 * 1024.0);
}

void BM_SavePng(benchmark::State& state) { save(state, core::ImageFormat::png, "tall.png"); }
BENCHMARK(BM_SavePng)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_SavePdf(benchmark::State& state) { save(state, core::ImageFormat::pdf, "tall.pdf"); }
BENCHMARK(BM_SavePdf)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_CopyToClipboard(benchmark::State& state) {
  const QImage& image = editedResult();
  for (auto _ : state) {
    MemoryScope memory;
    if (!editor::copyImageToClipboard(image, QGuiApplication::clipboard())) state.SkipWithError("not copied");
    memory.report(state);
  }
  QGuiApplication::clipboard()->clear();
}
BENCHMARK(BM_CopyToClipboard)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_DragOut(benchmark::State& state) {
  const QImage& image = editedResult();
  QTemporaryDir dir;
  for (auto _ : state) {
    MemoryScope memory;
    auto mime = editor::dragMimeData(image, dir.path());
    if (!mime || !mime->hasUrls()) state.SkipWithError("no drag file");
    memory.report(state);
  }
}
BENCHMARK(BM_DragOut)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_Pin(benchmark::State& state) {
  const QImage& image = editedResult();
  for (auto _ : state) {
    MemoryScope memory;
    editor::PinWindow* pin = editor::PinWindow::pinImage(image, QRectF(0, 0, 1920, 1080));
    benchmark::DoNotOptimize(pin->grab());
    memory.report(state);
    editor::PinWindow::closeAllPins();
  }
}
BENCHMARK(BM_Pin)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_HistoryThumbnail(benchmark::State& state) {
  const QImage& image = editedResult();
  QTemporaryDir dir;
  history::CaptureHistory history(dir.filePath("history"));
  for (auto _ : state) {
    MemoryScope memory;
    history.add(image, history::CaptureType::scrolling);
    memory.report(state);
  }
  const auto items = history.items();
  if (items.empty() || history.loadThumbnail(items.front().id).isNull()) state.SkipWithError("no thumbnail");
}
BENCHMARK(BM_HistoryThumbnail)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
