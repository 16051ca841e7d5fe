// Browser sequences: one of our pages in Chromium or Firefox. One browser process per sequence:
// its window is first made as tall as the document (the truth, grabbed in one piece), then
// brought back to the capture size and scrolled by the page's own script, which reports every
// position it reached once painted.

#include <QElapsedTimer>
#include <QUrl>
#include <cmath>

#include "support/real_apps.h"
#include "support/real_corpus_builders.h"
#include "support/scripted_page.h"
#include "support/xvfb_server.h"

namespace rollagram::support {

using testing::RealApp;
using testing::ScriptedPage;
using testing::XDriver;

bool buildBrowserSequence(Browser browser, const QString& page, double scale, CorpusSequence* s, std::string* error) {
  const bool chromium = browser == Browser::chromium;
  s->application = std::string(chromium ? "chromium" : "firefox-esr") + " " + std::to_string(int(scale)) + "x";
  s->scale = scale;
  // The capture window: 800 x 600 points at 1x; smaller in points at 2x to keep frames moderate.
  const QSize points = scale > 1 ? QSize(640, 480) : QSize(800, 600);
  const QRect window(0, 0, static_cast<int>(points.width() * scale), static_cast<int>(points.height() * scale));

  testing::XvfbServer server;
  if (!server.start({.width = window.width() + 100, .height = 16000}, error)) return false;
  XDriver x;
  if (!x.open(server.display(), error)) return false;
  x.parkPointer();

  RealApp app;
  QElapsedTimer clock;
  clock.start();
  const QString profile = app.home() + QStringLiteral("/profile");
  const QString url = QUrl::fromLocalFile(realAppsData(page)).toString();
  const RealApp::Launch launch = chromium ? testing::apps::chromium(url, window, scale, profile)
                                          : testing::apps::firefox(url, window, scale, profile);
  if (!app.start(server.display(), launch, error)) return false;

  // The page's first report names the window.
  const std::optional<testing::WindowInfo> info = x.waitForWindow({.nameContains = "page seq="}, 60000);
  if (!info) {
    *error = "no browser window with our page appeared; output:\n" + app.output();
    return false;
  }
  const qint64 startMs = clock.elapsed();
  ScriptedPage driver(x, info->id);
  std::optional<testing::PageState> state = driver.current();
  if (info->geometry != window) state = driver.resize(window);
  if (!state) {
    *error = "the page did not report at the capture size";
    return false;
  }
  if (std::abs(state->dpr - scale) > 1e-9) {
    *error = "the page renders at device pixel ratio " + std::to_string(state->dpr);
    return false;
  }

  // The truth: the same page in a window as tall as the document. The page reports its height in
  // whole points, which at 2x may be a pixel short of the layout: a few rows of background more
  // keep the last rows in the picture.
  const int documentHeight = state->height;
  const QRect tall(window.x(), window.y(), window.width(), documentHeight + 4);
  if (tall.bottom() >= x.screenSize().height()) {
    *error = "the document (" + std::to_string(documentHeight) + " px) does not fit the screen";
    return false;
  }
  const std::optional<testing::PageState> tallState = driver.resize(tall);
  if (!tallState || tallState->height != tall.height() || tallState->y != 0) {
    *error = "the tall window does not show the whole document in one piece";
    return false;
  }
  s->truth = x.grabSettled(tall, 150, 20000);
  if (s->truth.isNull()) {
    *error = "the tall window did not settle";
    return false;
  }

  const qint64 truthMs = clock.elapsed();
  state = driver.resize(window);
  if (!state || state->height != documentHeight) {
    *error = "the page did not come back to the capture size with the same layout";
    return false;
  }
  s->staticTop = state->staticTop;
  s->contentBegin = state->contentLeft;
  s->contentEnd = state->contentRight;
  if (tallState->contentRight != state->contentRight) {
    *error = "the tall and the small window lay the page out at different widths";
    return false;
  }

  const std::vector<int> plan = irregularSteps(window.height() - s->staticTop, 1, 64);
  int target = 0;
  bool fractional = false;
  for (size_t k = 0;; ++k) {
    state = driver.scrollTo(target);
    if (!state) {
      *error = "the page did not report scrolling to " + std::to_string(target);
      return false;
    }
    const double reached = state->y;
    const int offset = static_cast<int>(std::lround(reached));
    if (std::abs(reached - offset) > 1e-6) fractional = true;
    if (!s->offsets.empty() && offset == s->offsets.back()) break;  // the end of the page
    // The report can come before the compositor has put the new position on the screen (Firefox
    // under load): wait for the picture to change, then for it to settle.
    if (!s->frames.empty()) testing::waitUntil([&] { return x.grab(window) != s->frames.back(); }, 5000, 10);
    QImage frame = x.grabSettled(window, 50);
    if (frame.isNull()) {
      *error = "the window did not settle at " + std::to_string(offset);
      return false;
    }
    s->frames.push_back(std::move(frame));
    s->offsets.push_back(offset);
    if (k >= plan.size()) {
      s->notes.push_back("stopped before the end of the page, at " + std::to_string(offset));
      break;
    }
    target = offset + plan[k];
  }
  if (fractional) s->notes.push_back("fractional scroll positions read back (rounded)");
  s->notes.push_back(QStringLiteral("time: page shown %1 s, truth grabbed %2 s, frames %3 s")
                         .arg(startMs / 1000.0, 0, 'f', 1)
                         .arg((truthMs - startMs) / 1000.0, 0, 'f', 1)
                         .arg((clock.elapsed() - truthMs) / 1000.0, 0, 'f', 1)
                         .toStdString());
  app.stop();
  return true;
}

}  // namespace rollagram::support
