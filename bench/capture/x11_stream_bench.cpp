// Cost of the X11 frame stream on a full-HD region: CPU time of the capture thread per
// delivered frame, and how long a frame takes from its presentation time (just before the
// grab) and from the screen change to the hand-over. Each change comes after the stream has
// been idle for longer than a frame interval, as after an auto-scroll step, so the rate limit
// does not delay it.
#include <benchmark/benchmark.h>
#include <time.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "core/manual_scheduler.h"
#include "core/media_clock.h"
#include "platform/x11/x11_platform.h"
#include "support/xvfb_server.h"

// X11 headers last: their macros clash with Qt and benchmark names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace rollagram::platform::x11 {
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
  double presentationTime = 0;
  double deliveryTime = 0;
  double threadCpu = 0;  // the stream thread's CPU clock at delivery
};

void BM_X11StreamFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const int fps = static_cast<int>(state.range(2));
  testing::XvfbServer server;
  std::string error;
  if (!server.start({width, height, 24}, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  core::ManualScheduler scheduler;
  auto platform = createX11Platform(scheduler, &error, server.display());
  Display* painter = XOpenDisplay(server.display().c_str());
  if (!platform || painter == nullptr) {
    state.SkipWithError("no X connection");
    return;
  }
  const int screen = DefaultScreen(painter);
  GC gc = DefaultGC(painter, screen);

  Delivery delivery;
  auto stream = platform->createFrameStream();
  const auto started = stream->start(
      QRect(0, 0, width, height), fps,
      [&](const QImage& frame, double time) {
        const double now = core::mediaClockNow();
        const double cpu = threadCpuSeconds();
        benchmark::DoNotOptimize(frame.constBits());
        std::lock_guard lock(delivery.mutex);
        ++delivery.frames;
        delivery.presentationTime = time;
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

  double cpuTotal = 0, grabToDelivery = 0, changeToDelivery = 0;
  double lastCpu = delivery.threadCpu;
  int frames = 1;
  unsigned long colour = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::duration<double>(1.2 / fps));
    // A small change is enough: the whole region is grabbed whenever anything in it changed.
    colour ^= 0xffffffUL;
    XSetForeground(painter, gc, colour);
    XFillRectangle(painter, RootWindow(painter, screen), gc, width / 2, height / 2, 16, 16);
    XSync(painter, False);
    const double changed = core::mediaClockNow();
    ++frames;
    if (!waitForFrame(frames)) {
      state.SkipWithError("a change produced no frame");
      break;
    }
    std::lock_guard lock(delivery.mutex);
    frames = delivery.frames;
    cpuTotal += delivery.threadCpu - lastCpu;
    lastCpu = delivery.threadCpu;
    grabToDelivery += delivery.deliveryTime - delivery.presentationTime;
    changeToDelivery += delivery.deliveryTime - changed;
    state.SetIterationTime(delivery.deliveryTime - changed);
  }
  stream->stop();
  XCloseDisplay(painter);
  const double n = static_cast<double>(state.iterations());
  if (n > 0) {
    state.counters["cpu_ms_per_frame"] = cpuTotal / n * 1e3;
    state.counters["grab_to_delivery_ms"] = grabToDelivery / n * 1e3;
    state.counters["change_to_delivery_ms"] = changeToDelivery / n * 1e3;
  }
}

BENCHMARK(BM_X11StreamFrame)
    ->ArgNames({"width", "height", "fps"})
    ->Args({1920, 1080, 30})
    ->Args({800, 600, 30})
    ->Iterations(150)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The window picker reads the list every half second on the main thread: one list of
// `count` windows with pid, class and title, as the picker sees it.
void BM_X11WindowList(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  testing::XvfbServer server;
  std::string error;
  if (!server.start({1920, 1080, 24}, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  core::ManualScheduler scheduler;
  auto platform = createX11Platform(scheduler, &error, server.display());
  Display* client = XOpenDisplay(server.display().c_str());
  if (!platform || client == nullptr) {
    state.SkipWithError("no X connection");
    return;
  }
  const Window root = DefaultRootWindow(client);
  const Atom pidAtom = XInternAtom(client, "_NET_WM_PID", False);
  const Atom nameAtom = XInternAtom(client, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(client, "UTF8_STRING", False);
  for (int i = 0; i < count; ++i) {
    const Window window = XCreateSimpleWindow(client, root, (i * 37) % 1500, (i * 23) % 800, 400, 300, 0, 0, 0);
    char instance[] = "bench";
    char className[] = "Bench";
    XClassHint hint{instance, className};
    XSetClassHint(client, window, &hint);
    const long pid = 1000 + i;
    XChangeProperty(client, window, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    const std::string title = "Window " + std::to_string(i);
    XChangeProperty(client, window, nameAtom, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XMapWindow(client, window);
  }
  XSync(client, False);
  size_t listed = 0;
  for (auto _ : state) {
    listed = platform->windowSystem().windows(true).size();
    benchmark::DoNotOptimize(listed);
  }
  if (listed < static_cast<size_t>(count)) state.SkipWithError("windows missing from the list");
  XCloseDisplay(client);
}

BENCHMARK(BM_X11WindowList)->ArgName("windows")->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rollagram::platform::x11

BENCHMARK_MAIN();
