#include "real_app_targets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QThread>
#include <QUrl>
#include <cmath>
#include <vector>

#include "support/real_corpus_builders.h"
#include "support/row_comparison.h"
#include "support/scripted_page.h"

namespace rollagram::e2e {

using testing::RealApp;
using testing::WindowInfo;
using testing::XDriver;
using testing::XWindowId;

namespace {

::testing::AssertionResult failure(const std::string& why) { return ::testing::AssertionFailure() << why; }

int lineCount(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  return static_cast<int>(f.readAll().count('\n'));
}

constexpr int kColumns = 80;

// Moves and resizes a window to the screen's top-left corner, waits for the size and lets the
// application repaint; gives back where it ended up.
QRect placeAtOrigin(XDriver& x, XWindowId id, const QSize& wanted) {
  x.moveResize(id, QRect(QPoint(0, 0), wanted));
  testing::waitUntil([&] { return x.windowGeometry(id).size() == wanted; }, 10000);
  QThread::msleep(300);
  return x.windowGeometry(id);
}

}  // namespace

QString realAppsData(const char* name) { return QStringLiteral(ROLLAGRAM_REAL_APPS_DATA "/") + QLatin1String(name); }

void transparentGtkCaret(RealApp& app) {
  QDir().mkpath(app.home() + QStringLiteral("/.config/gtk-3.0"));
  QFile css(app.home() + QStringLiteral("/.config/gtk-3.0/gtk.css"));
  if (css.open(QIODevice::WriteOnly | QIODevice::Truncate))
    css.write("textview, textview text { caret-color: transparent; }\n");
}

std::optional<QRect> textArea(XDriver& x, const QRect& window) {
  const QImage image = x.grabSettled(window, 150, 10000);
  if (image.isNull()) return std::nullopt;
  // The text background (white), filled from the first such pixel going down from the middle.
  std::optional<support::FilledArea> area = support::fillFromMiddle(image, 0xffffffffu);
  if (!area) return std::nullopt;
  QRect& box = area->box;
  const std::vector<char>& seen = area->filled;
  // A strip of background along the frame can reach past a scrollbar (Qt's Fusion style leaves a
  // white row above and below it): edge columns and rows the fill covers for less than half the
  // box are not text area.
  const auto covered = [&](int x0, int y0, int dx, int dy, int count) {
    int n = 0;
    for (int i = 0; i < count; ++i) n += seen[size_t(y0 + i * dy) * size_t(image.width()) + size_t(x0 + i * dx)];
    return 2 * n >= count;
  };
  while (box.width() > 1 && !covered(box.right(), box.top(), 0, 1, box.height())) box.setRight(box.right() - 1);
  while (box.width() > 1 && !covered(box.left(), box.top(), 0, 1, box.height())) box.setLeft(box.left() + 1);
  while (box.height() > 1 && !covered(box.left(), box.bottom(), 1, 0, box.width())) box.setBottom(box.bottom() - 1);
  while (box.height() > 1 && !covered(box.left(), box.top(), 1, 0, box.width())) box.setTop(box.top() + 1);
  return box.translated(window.topLeft());
}

::testing::AssertionResult browserTarget(Scene& scene, RealApp& app, bool chromium, const char* page, Target& target) {
  XDriver& x = scene.x();
  const QRect window(0, 0, 800, 600);
  const QString profile = app.home() + QStringLiteral("/profile");
  const QString url = QUrl::fromLocalFile(realAppsData(page)).toString();
  std::string error;
  if (!app.start(
          scene.display(),
          chromium ? testing::apps::chromium(url, window, 1, profile) : testing::apps::firefox(url, window, 1, profile),
          &error))
    return failure(error);
  const std::optional<WindowInfo> info = x.waitForWindow({.nameContains = "page seq="}, 60000);
  if (!info) return failure("no browser window with our page appeared; output:\n" + app.output());
  testing::ScriptedPage driver(x, info->id);
  std::optional<testing::PageState> state = driver.current();
  if (state && state->viewport != window.height()) state = driver.resize(window);
  if (!state) return failure("the page did not report at the capture size");

  // The truth: the same page in a window as tall as the document (a few rows more: the page
  // reports its height in whole points).
  const int documentHeight = state->height;
  const QRect small = x.windowGeometry(info->id);
  const std::optional<testing::PageState> tallState =
      driver.resize(QRect(window.topLeft(), QSize(window.width(), documentHeight + 4)));
  if (!tallState || tallState->y != 0) return failure("the tall window does not show the whole page");
  const QRect tall = x.windowGeometry(info->id);
  target.truth.image = x.grabSettled(QRect(tall.topLeft(), QSize(small.width(), documentHeight)), 150, 20000);
  if (target.truth.image.isNull()) return failure("the tall window did not settle");
  state = driver.resize(window);
  if (!state || state->height != documentHeight) return failure("the page came back with another layout");

  target.application = chromium ? "Chromium (" + std::string(page) + ")" : "Firefox ESR (" + std::string(page) + ")";
  target.region = x.windowGeometry(info->id);
  target.truth.columnBegin = state->contentLeft;
  target.truth.columnEnd = state->contentRight;
  target.truth.staticTop = state->staticTop;
  const XWindowId id = info->id;
  target.toTop = [&x, id] {
    testing::ScriptedPage(x, id).scrollTo(0);
    x.parkPointer();
  };
  target.toEnd = [&x, id, documentHeight] {
    testing::ScriptedPage(x, id).scrollTo(documentHeight);
    x.parkPointer();
  };
  return measureEnd(scene, target);
}

namespace {

// Starts an xterm and waits for its window; its geometry in *rect.
::testing::AssertionResult startXterm(Scene& scene, RealApp& app, const RealApp::Launch& launch, const char* title,
                                      QRect* rect) {
  std::string error;
  if (!app.start(scene.display(), launch, &error)) return failure(error);
  const std::optional<WindowInfo> window = scene.x().waitForWindow({.nameContains = title}, 20000);
  if (!window) return failure(std::string("the xterm '") + title + "' did not appear: " + app.output());
  *rect = window->geometry;
  return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult xtermScrollbackTarget(Scene& scene, RealApp& big, RealApp& small, const QString& file,
                                                 Target& target) {
  XDriver& x = scene.x();
  const int lines = lineCount(file);
  constexpr int kSmallRows = 24;
  // The cursor hidden, so the row after the text is blank in both; no echo of keys sent.
  const QString command =
      QStringLiteral("stty -echo; printf '\\033[?25l'; cat %1; exec sleep 600").arg(testing::apps::shellQuote(file));
  QRect bigRect, smallRect;
  if (auto r = startXterm(scene, big, testing::apps::xterm("truth", kColumns, lines + 1, {0, 0}, command), "truth",
                          &bigRect);
      !r)
    return r;
  if (auto r = startXterm(scene, small,
                          testing::apps::xterm("frames", kColumns, kSmallRows, {bigRect.right() + 41, 0}, command),
                          "frames", &smallRect);
      !r)
    return r;
  const int cell = bigRect.height() / (lines + 1);
  if (bigRect.height() != cell * (lines + 1) || smallRect.height() != cell * kSmallRows)
    return failure("the xterms have different cells");
  const QRect lastLine(bigRect.x(), bigRect.y() + (lines - 1) * cell, bigRect.width(), cell);
  if (!testing::waitUntil([&] { return hasInk(x.grab(lastLine)); }, 20000))
    return failure("the tall xterm did not show the whole text");
  target.truth.image = x.grabSettled(bigRect, 150);
  target.region = smallRect;
  const QPoint inside = smallRect.center();
  const int clicks = lines / 5 + 10;  // a click scrolls five lines
  target.toTop = [&x, inside, clicks] {
    x.wheel(inside, -clicks);
    x.parkPointer();
  };
  target.toEnd = [&x, inside, clicks] {
    x.wheel(inside, clicks);
    x.parkPointer();
  };
  // The small xterm starts at the end of its text.
  if (!testing::waitUntil([&] { return hasInk(x.grab(smallRect)); }, 20000)) return failure("no text in the xterm");
  return measureEnd(scene, target);
}

::testing::AssertionResult xtermLessTarget(Scene& scene, RealApp& big, RealApp& small, const QString& file,
                                           bool wheelSendsKeys, Target& target) {
  XDriver& x = scene.x();
  const int lines = lineCount(file);
  constexpr int kSmallRows = 30;
  const QString command = QStringLiteral("LESS= LESSHISTFILE=- exec less %1").arg(testing::apps::shellQuote(file));
  QRect bigRect, smallRect;
  // One row more than the text for less's prompt, which stays out of the truth and the region.
  if (auto r = startXterm(scene, big, testing::apps::xterm("truth", kColumns, lines + 1, {0, 0}, command), "truth",
                          &bigRect);
      !r)
    return r;
  RealApp::Launch launch = testing::apps::xterm("frames", kColumns, kSmallRows, {bigRect.right() + 41, 0}, command);
  if (wheelSendsKeys) launch.arguments = QStringList{"-xrm", "*alternateScroll: true"} + launch.arguments;
  if (auto r = startXterm(scene, small, launch, "frames", &smallRect); !r) return r;
  const int cell = bigRect.height() / (lines + 1);
  if (bigRect.height() != cell * (lines + 1) || smallRect.height() != cell * kSmallRows)
    return failure("the xterms have different cells");
  const QRect bigText(bigRect.x(), bigRect.y(), bigRect.width(), lines * cell);
  const QRect lastLine(bigRect.x(), bigRect.y() + (lines - 1) * cell, bigRect.width(), cell);
  target.region = QRect(smallRect.x(), smallRect.y(), smallRect.width(), (kSmallRows - 1) * cell);
  if (!testing::waitUntil([&] { return hasInk(x.grab(lastLine)) && hasInk(x.grab(target.region)); }, 20000))
    return failure("less did not show the text");
  target.truth.image = x.grabSettled(bigText, 150);
  const std::optional<WindowInfo> window = x.findWindow({.nameContains = "frames"});
  if (!window) return failure("the small xterm went away");
  const XWindowId id = window->id;
  target.toTop = [&x, id] {
    x.focus(id);
    x.key("g");
    x.parkPointer();
  };
  target.toEnd = [&x, id] {
    x.focus(id);
    x.key("G", testing::shift);
    x.parkPointer();
  };
  return measureEnd(scene, target);
}

::testing::AssertionResult editorTarget(Scene& scene, RealApp& app, const RealApp::Launch& launch, const QSize& size,
                                        int tallHeight, Target& target,
                                        const std::function<void(WindowInfo)>& prepare) {
  XDriver& x = scene.x();
  std::string error;
  if (!app.start(scene.display(), launch, &error)) return failure(error);
  std::optional<WindowInfo> window = x.waitForWindow({.pid = app.pid(), .minSize = {200, 200}}, 30000);
  if (!window) return failure("no window appeared; output:\n" + app.output());
  const XWindowId id = window->id;
  const auto place = [&](const QSize& wanted) { return placeAtOrigin(x, id, wanted); };
  place(size);
  if (prepare) prepare(*window);

  const std::optional<QRect> text = textArea(x, x.windowGeometry(id));
  if (!text) return failure("no text area in the window");
  // The truth: the window as tall as the screen allows. Without a scrollbar (the whole text fits)
  // its text area may be wider; the columns up to the small one's width are the same.
  const std::optional<QRect> tallText = textArea(x, place(QSize(size.width(), tallHeight)));
  if (!tallText || text->left() != tallText->left() || text->width() > tallText->width() ||
      text->top() != tallText->top())
    return failure("the text area moved when the window grew");
  target.truth.image = x.grabSettled(QRect(tallText->topLeft(), QSize(text->width(), tallText->height())), 150, 10000);
  place(size);
  target.region = *text;
  const QPoint inside = text->center();
  target.toTop = [&x, inside] {
    x.wheel(inside, -200);
    x.parkPointer();
  };
  target.toEnd = [&x, inside] {
    x.wheel(inside, 200);
    x.parkPointer();
  };
  return measureEnd(scene, target);
}

namespace {

// Points, so a page is a whole number of pixels at kResolution (600 × 1200). Two pages show the
// page boundary; the region shows 500 rows of a page.
constexpr double kPageWidth = 432;
constexpr double kPageHeight = 864;
constexpr int kResolution = 100;
constexpr int kPages = 2;

}  // namespace

::testing::AssertionResult mupdfTarget(Scene& scene, RealApp& app, Target& target) {
  XDriver& x = scene.x();
  const QString pdf = scene.path(QStringLiteral("pages.pdf"));
  if (!rollagram::support::writeParagraphPdf(pdf, QSizeF(kPageWidth, kPageHeight), kPages, 5, QStringLiteral("pages")))
    return failure("cannot write the PDF");
  const QSize page(int(kPageWidth * kResolution / 72), int(kPageHeight * kResolution / 72));
  std::string error;
  if (!app.start(scene.display(), testing::apps::mupdf(pdf, kResolution), &error)) return failure(error);
  const std::optional<WindowInfo> window = x.waitForWindow({.nameContains = "pages.pdf"}, 20000);
  if (!window) return failure("no mupdf window appeared: " + app.output());
  const XWindowId id = window->id;
  const auto place = [&](const QSize& wanted) { return placeAtOrigin(x, id, wanted); };
  // The truth: each page filling a window of its size, one below the other.
  const QRect tall = place(page);
  if (tall.size() != page) return failure("mupdf's window cannot be made as large as a page");
  x.focus(id);
  QImage truth(page.width(), page.height() * kPages, QImage::Format_RGB32);
  QPainter painter(&truth);
  for (int k = 0; k < kPages; ++k) {
    if (k > 0) {
      const QImage before = x.grab(tall);
      x.key("Next");
      testing::waitUntil([&] { return x.grab(tall) != before; }, 5000);
    }
    const QImage shown = x.grabSettled(tall, 200, 10000);
    if (shown.isNull()) return failure("mupdf did not settle");
    painter.drawImage(0, k * page.height(), shown);
  }
  painter.end();
  target.application = "mupdf (2 pages)";
  target.truth.image = truth;
  target.pageBreaks = kPages - 1;
  target.region = place(QSize(page.width(), 500));
  const QPoint inside = target.region.center();
  // g and G go to the first and the last page; the wheel pans within a page.
  target.toTop = [&x, id, inside] {
    x.focus(id);
    x.key("g");
    x.wheel(inside, -150);
    x.parkPointer();
  };
  target.toEnd = [&x, id, inside] {
    x.focus(id);
    x.key("G", testing::shift);
    QThread::msleep(200);
    x.wheel(inside, 150);
    x.parkPointer();
  };
  return measureEnd(scene, target);
}

QString firstLines(Scene& scene, const QString& file, int lines) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return {};
  const QString path = scene.path(QFileInfo(file).fileName());
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
  for (int i = 0; i < lines && !in.atEnd(); ++i) out.write(in.readLine());
  return path;
}

QString writeShortLines(Scene& scene, int lines) {
  static const char* const kWords[] = {"ok", "ls", "cd src", "make", "done", "y", "git st", "3 files", "exit 0", "pwd"};
  const QString path = scene.path(QStringLiteral("short-lines.txt"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
  for (int i = 1; i <= lines; ++i) file.write(QByteArray::number(i) + ' ' + kWords[(i * 7) % std::size(kWords)] + '\n');
  return path;
}

}  // namespace rollagram::e2e
