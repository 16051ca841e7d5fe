// The GNOME frame stream (mutter's screen cast read over PipeWire) on a headless mutter, measured
// as the wlroots and X11 streams are: CPU time of the capture thread per delivered frame, and how
// long a frame takes from the screen change to the hand-over. The change is a Qt window on Wayland
// flipping a square, so the time includes its repaint and mutter's next frame. Also the frames per
// second delivered while the window repaints on every frame, and the cost of one-shot grabs (each
// a short screen cast of its own).
#include <benchmark/benchmark.h>
#include <time.h>

#include <QGuiApplication>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/manual_scheduler.h"
#include "core/media_clock.h"
#include "platform/wayland/wayland_platform.h"
#include "support/mutter_session.h"
#include "support/sway_session.h"

namespace rollagram::platform::wayland {
namespace {

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Delivery {
  std::mutex mutex;
  std::condition_variable arrived;
  int frames = 0;
  double deliveryTime = 0;
  double threadCpu = 0;
};

// A mutter with one monitor of the given size, the painter window filling it, and the backend on it.
struct Desktop {
  testing::MutterSession mutter;
  QProcess* painter = nullptr;
  core::ManualScheduler scheduler;
  std::unique_ptr<Platform> platform;

  bool start(QSize size, std::string* error) {
    if (!mutter.start({.monitors = {size}}, error)) return false;
    QProcessEnvironment env;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    painter = mutter.launch(QStringLiteral(WAYLAND_PAINTER), {}, env);
    mutter.enter();
    platform = createWaylandPlatform(scheduler, error);
    if (!platform) return false;
    // Shown once a grab of its middle has its colour rather than mutter's background.
    const QRect middle(size.width() / 2 - 4, size.height() / 2 - 4, 8, 8);
    const GrabResult background = platform->screenGrabber().grabRegion(middle);
    if (!testing::waitForCondition(
            [&] {
              const GrabResult grab = platform->screenGrabber().grabRegion(middle);
              return grab.ok() && grab.image != background.image;
            },
            10000, 100)) {
      *error = "the painter window did not appear";
      return false;
    }
    return true;
  }
};

void BM_GnomeStreamFrame(benchmark::State& state) {
  const QSize size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const int fps = static_cast<int>(state.range(2));
  Desktop desktop;
  std::string error;
  if (!desktop.start(size, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Delivery delivery;
  auto stream = desktop.platform->createFrameStream();
  const auto started = stream->start(
      QRect(QPoint(0, 0), size), fps,
      [&](const QImage& frame, double) {
        const double now = core::mediaClockNow();
        const double cpu = threadCpuSeconds();
        benchmark::DoNotOptimize(frame.constBits());
        std::lock_guard lock(delivery.mutex);
        ++delivery.frames;
        delivery.deliveryTime = now;
        delivery.threadCpu = cpu;
        delivery.arrived.notify_all();
      },
      nullptr);
  if (started) {
    state.SkipWithError(started->message.toStdString().c_str());
    return;
  }
  auto waitForFrame = [&](int count) {
    std::unique_lock lock(delivery.mutex);
    return delivery.arrived.wait_for(lock, std::chrono::seconds(5), [&] { return delivery.frames >= count; });
  };
  if (!waitForFrame(1)) {
    state.SkipWithError("no first frame");
    return;
  }
  double cpuTotal = 0, changeToDelivery = 0;
  double lastCpu = delivery.threadCpu;
  int frames = 1;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::duration<double>(1.2 / fps));
    const double changed = core::mediaClockNow();
    desktop.painter->write("flip\n");
    desktop.painter->waitForBytesWritten(1000);
    ++frames;
    if (!waitForFrame(frames)) {
      state.SkipWithError("a change produced no frame");
      break;
    }
    std::lock_guard lock(delivery.mutex);
    frames = delivery.frames;
    cpuTotal += delivery.threadCpu - lastCpu;
    lastCpu = delivery.threadCpu;
    changeToDelivery += delivery.deliveryTime - changed;
    state.SetIterationTime(delivery.deliveryTime - changed);
  }
  stream->stop();
  const double n = static_cast<double>(state.iterations());
  if (n > 0) {
    state.counters["cpu_ms_per_frame"] = cpuTotal / n * 1e3;
    state.counters["change_to_delivery_ms"] = changeToDelivery / n * 1e3;
  }
}

BENCHMARK(BM_GnomeStreamFrame)
    ->ArgNames({"width", "height", "fps"})
    ->Args({1920, 1080, 30})
    ->Args({800, 600, 30})
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Frames delivered per second while the whole region changes on every compositor frame.
void BM_GnomeStreamRate(benchmark::State& state) {
  const QSize size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const int fps = static_cast<int>(state.range(2));
  Desktop desktop;
  std::string error;
  if (!desktop.start(size, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  desktop.painter->write("animate\n");
  desktop.painter->waitForBytesWritten(1000);
  std::atomic<int> frames{0};
  auto stream = desktop.platform->createFrameStream();
  double seconds = 0;
  for (auto _ : state) {
    frames = 0;
    const double begin = core::mediaClockNow();
    stream->start(
        QRect(QPoint(0, 0), size), fps, [&](const QImage&, double) { ++frames; }, nullptr);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    stream->stop();
    seconds = core::mediaClockNow() - begin;
    state.SetIterationTime(seconds);
  }
  state.counters["frames_per_second"] = frames.load() / seconds;
}

BENCHMARK(BM_GnomeStreamRate)
    ->ArgNames({"width", "height", "fps"})
    ->Args({1280, 800, 60})
    ->Args({1920, 1080, 60})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One-shot grabs of the whole output (the region capture's cost).
void BM_GnomeGrab(benchmark::State& state) {
  const QSize size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  Desktop desktop;
  std::string error;
  if (!desktop.start(size, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    const GrabResult grab = desktop.platform->screenGrabber().grabRegion(QRect(QPoint(0, 0), size));
    if (!grab.ok()) {
      state.SkipWithError("the grab failed");
      break;
    }
    benchmark::DoNotOptimize(grab.image.constBits());
  }
}

BENCHMARK(BM_GnomeGrab)->ArgNames({"width", "height"})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rollagram::platform::wayland

int main(int argc, char** argv) {
  // The mutter harness runs its helpers through QProcess, which wants an application object.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
