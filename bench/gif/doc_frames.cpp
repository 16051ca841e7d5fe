// Writes the frames of a 15-second GIF recording of scrolling documentation: our documentation
// page (tests/data/real_apps/docs.html) in a real Chromium window of 800 × 450 pixels, read in
// bursts (still, then scrolled a few rows per frame, then still again), each frame grabbed from
// the screen once painted and scaled to 480 × 270 as the recorder scales it.
//
//   bench_gif_doc_frames DIR     writes DIR/f000.png … DIR/f224.png
#include <QDir>
#include <QGuiApplication>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "gif/gif_recorder.h"
#include "support/real_apps.h"
#include "support/scripted_page.h"
#include "support/xvfb_server.h"

namespace {

using rollagram::testing::RealApp;
using rollagram::testing::ScriptedPage;
using rollagram::testing::XDriver;

constexpr int kFrames = 225;

// Frame k of 45: 15 still, 20 scrolling, 10 still.
bool scrolling(int frame) {
  const int phase = frame % 45;
  return phase >= 15 && phase < 35;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "bench_gif_doc_frames: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return fail("usage: bench_gif_doc_frames DIR");
  // Qt only scales and writes the frames here; the browser has its own display.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(out.path())) return fail("cannot create " + out.path().toStdString());

  const QRect window(0, 0, 800, 450);
  rollagram::testing::XvfbServer server;
  std::string error;
  if (!server.start({.width = 1000, .height = 700}, &error)) return fail(error);
  XDriver x;
  if (!x.open(server.display(), &error)) return fail(error);
  x.parkPointer();
  RealApp chromium;
  const QString page = QStringLiteral(ROLLAGRAM_REAL_APPS_DATA "/docs.html");
  if (!chromium.start(server.display(),
                      rollagram::testing::apps::chromium(QUrl::fromLocalFile(page).toString(), window, 1.0,
                                                         chromium.home() + QStringLiteral("/profile")),
                      &error)) {
    return fail(error);
  }
  const auto info = x.waitForWindow({.nameContains = "page seq="}, 60000);
  if (!info) return fail("no Chromium window with the page appeared");
  ScriptedPage driver(x, info->id);
  std::optional<rollagram::testing::PageState> state = driver.current();
  if (state && info->geometry != window) state = driver.resize(window);
  if (!state) return fail("the page did not report");

  int scrollingFrames = 0;
  for (int k = 0; k < kFrames; ++k) scrollingFrames += scrolling(k) ? 1 : 0;
  // As fast as the page allows, at most 24 rows a frame (360 rows a second).
  const int step = std::min(24, (state->height - window.height()) / scrollingFrames);
  int offset = 0;
  QImage frame;
  for (int k = 0; k < kFrames; ++k) {
    if (scrolling(k)) {
      offset += step;
      if (!driver.scrollTo(offset)) return fail("the page did not scroll to " + std::to_string(offset));
    }
    if (frame.isNull() || scrolling(k)) {
      frame = rollagram::gif::GIFRecorder::scaleDown(x.grabSettled(window, 50));
      if (frame.isNull()) return fail("the window did not settle");
    }
    if (!frame.save(out.filePath(QString::asprintf("f%03d.png", k)))) return fail("cannot write a frame");
  }
  chromium.stop();
  std::printf("%d frames of %dx%d, scrolled %d rows a frame in %d of them, to %d of %d\n", kFrames, frame.width(),
              frame.height(), step, scrollingFrames, offset, state->height);
  return 0;
}
