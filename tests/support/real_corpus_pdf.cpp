// A PDF of ours in mupdf's X11 viewer. The truth is mupdf showing the whole first page in a
// window as large as the page; the frames come from the same viewer with its window made small,
// panned down the page by wheel and keys. Each frame's offset is where its rows appear in the truth.

#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QThread>
#include <functional>

#include "support/real_apps.h"
#include "support/real_corpus_builders.h"
#include "support/xvfb_server.h"

namespace rollagram::support {

using testing::RealApp;
using testing::XDriver;

namespace {

// Points, chosen so the page is a whole number of pixels at kResolution (600 x 2400).
constexpr double kPageWidth = 432;
constexpr double kPageHeight = 1728;
constexpr int kResolution = 100;
constexpr int kPages = 3;

}  // namespace

bool writeParagraphPdf(const QString& path, const QSizeF& pagePoints, int pages, unsigned seed, const QString& title) {
  static const char* const kWords[] = {"scroll", "frame",  "offset", "pixel", "row",    "header", "window",
                                       "region", "stitch", "match",  "seam",  "column", "page",   "viewer",
                                       "render", "glyph",  "margin", "line",  "text",   "proof"};
  const double pageWidth = pagePoints.width(), pageHeight = pagePoints.height();
  QPdfWriter writer(path);
  writer.setResolution(72);
  writer.setPageSize(QPageSize(pagePoints, QPageSize::Point));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setTitle(title);
  QPainter painter;
  if (!painter.begin(&writer)) return false;
  const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int page = 0; page < pages; ++page) {
    if (page > 0) writer.newPage();
    painter.fillRect(QRectF(0, 0, pageWidth, pageHeight), Qt::white);
    painter.setPen(Qt::black);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 16, QFont::Bold));
    painter.drawText(QPointF(36, 54), QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages));
    painter.setFont(QFont(QStringLiteral("DejaVu Serif"), 10));
    double y = 84;
    int paragraph = 1;
    while (y < pageHeight - 48) {
      QString text = QStringLiteral("%1.%2 ").arg(page + 1).arg(paragraph++);
      const int words = 12 + static_cast<int>(next() % 40);
      for (int w = 0; w < words; ++w)
        text += QString::fromLatin1(kWords[next() % std::size(kWords)]) + QLatin1Char(' ');
      const QRectF box(36, y, pageWidth - 72, pageHeight - 48 - y);
      QRectF used;
      painter.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text, &used);
      y += used.height() + 10 + static_cast<double>(next() % 3) * 8;
    }
  }
  return painter.end();
}

bool buildMupdfSequence(CorpusSequence* s, std::string* error) {
  s->application = "mupdf-x11 (" + std::to_string(kResolution) + " dpi)";
  s->scale = 1;
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("corpus.pdf"));
  if (!dir.isValid() ||
      !writeParagraphPdf(pdf, QSizeF(kPageWidth, kPageHeight), kPages, 11, QStringLiteral("corpus"))) {
    *error = "cannot write the PDF";
    return false;
  }
  const QSize page(static_cast<int>(kPageWidth * kResolution / 72), static_cast<int>(kPageHeight * kResolution / 72));

  testing::XvfbServer server;
  if (!server.start({.width = page.width() + 200, .height = page.height() + 200}, error)) return false;
  XDriver x;
  if (!x.open(server.display(), error)) return false;
  x.parkPointer();
  RealApp app;
  if (!app.start(server.display(), testing::apps::mupdf(pdf, kResolution), error)) return false;
  const std::optional<testing::WindowInfo> window = x.waitForWindow({.nameContains = "corpus"}, 20000);
  if (!window) {
    *error = "no mupdf window appeared: " + app.output();
    return false;
  }
  // The truth: the window exactly as large as the page, so the page fills it.
  const QRect tall(0, 0, page.width(), page.height());
  x.moveResize(window->id, tall);
  testing::waitUntil([&] { return x.windowGeometry(window->id) == tall; }, 5000);
  QThread::msleep(300);
  s->truth = x.grabSettled(tall, 200, 20000);
  if (s->truth.isNull()) {
    *error = "mupdf did not settle";
    return false;
  }
  s->contentBegin = 0;
  s->contentEnd = page.width();

  const QRect small(0, 0, page.width(), 500);
  x.moveResize(window->id, small);
  QThread::msleep(300);
  const QPoint inside = small.center();
  x.focus(window->id);
  const int maxOffset = page.height() - small.height();
  // mupdf pans by fixed amounts: a wheel click and the arrow key move differently, so a mix of
  // them gives irregular steps.
  // mupdf pans by fixed amounts, a wheel click less than the arrow key, so a mix of them gives
  // irregular steps. Pressed at the bottom of the page it turns to the next page, so near the end
  // only wheel clicks that stay on the page are used (amounts measured by the first two moves).
  const std::vector<std::pair<int, int>> moves = {{0, 1}, {1, 0},  {0, 3},  {1, 9}, {0, 2},
                                                  {1, 5}, {0, 10}, {1, 10}, {0, 7}, {1, 1}};
  int wheelStep = 0;
  int keyStep = 0;
  for (size_t k = 0;; ++k) {
    x.parkPointer();
    const QImage frame = x.grabSettled(small, 120);
    if (frame.isNull()) {
      *error = "mupdf did not settle";
      return false;
    }
    const std::vector<int> found = findInTruth(frame, s->truth, 0, 0, frame.width());
    if (found.size() != 1) {
      *error = "frame " + std::to_string(k) + (found.empty() ? " is nowhere in the truth" : " fits the truth twice");
      s->frames.push_back(frame);  // kept for a look; the build fails
      return false;
    }
    if (!s->offsets.empty() && found.front() <= s->offsets.back()) break;
    if (k == 1) wheelStep = found.front() - s->offsets.back();
    if (k == 2) keyStep = found.front() - s->offsets.back();
    s->frames.push_back(frame);
    s->offsets.push_back(found.front());
    const int remaining = maxOffset - found.front();
    if (remaining <= 0 || k > 64) break;
    auto [keys, clicks] = moves[k % moves.size()];
    if (k >= 2 && keys * keyStep + clicks * wheelStep > remaining) {
      keys = 0;
      clicks = wheelStep > 0 ? remaining / wheelStep : 0;
      if (clicks == 0) break;
    }
    for (int i = 0; i < keys; ++i) x.key("Down");
    if (clicks > 0) x.wheel(inside, clicks);
  }
  if (s->offsets.back() != maxOffset) {
    s->notes.push_back("stopped at " + std::to_string(s->offsets.back()) + " of " + std::to_string(maxOffset) +
                       " (a further click would turn the page)");
  }
  app.stop();
  return true;
}

}  // namespace rollagram::support
