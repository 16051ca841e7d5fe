// Terminal sequences: a tall xterm showing the whole text is the truth (the same font at the same
// size renders the same lines to the same pixels), a small xterm on the same screen is scrolled
// by its own means (wheel through the scrollback, or less's line commands), and every frame's
// true offset is the one place its rows appear in the truth.

#include <QFile>
#include <functional>

#include "support/real_apps.h"
#include "support/real_corpus_builders.h"
#include "support/xvfb_server.h"

namespace rollagram::support {

using testing::RealApp;
using testing::XDriver;

namespace {

constexpr int kColumns = 80;
constexpr int kSmallRows = 30;

int lineCount(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  return static_cast<int>(f.readAll().count('\n'));
}

// A line wider than the terminal would wrap onto two rows, and the tall window would be a row short.
bool fitsColumns(const QString& file, int columns) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : f.readAll().split('\n')) {
    int width = 0;
    for (char c : line) width = c == '\t' ? (width / 8 + 1) * 8 : width + 1;
    if (width > columns) return false;
  }
  return true;
}

bool hasInk(const QImage& image) {
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != first) return true;
    }
  }
  return false;
}

struct Terminals {
  testing::XvfbServer server;
  XDriver x;
  RealApp big;
  RealApp small;
  QRect bigRect;
  QRect smallRect;
  int cellHeight = 0;
};

// Starts both xterms with the command (its text has `lines` lines) and waits until both show it.
bool startTerminals(Terminals& t, const QString& bigCommand, const QString& smallCommand, int bigRows,
                    std::string* error) {
  // The small xterm goes to the right of the big one; both at the top of the screen.
  if (!t.server.start({.width = 1600, .height = bigRows * 24 + 100}, error)) return false;
  if (!t.x.open(t.server.display(), error)) return false;
  t.x.parkPointer();
  if (!t.big.start(t.server.display(),
                   testing::apps::xterm(QStringLiteral("truth"), kColumns, bigRows, {0, 0}, bigCommand), error)) {
    return false;
  }
  const std::optional<testing::WindowInfo> big = t.x.waitForWindow({.nameContains = "truth"}, 20000);
  if (!big) {
    *error = "the tall xterm did not appear: " + t.big.output();
    return false;
  }
  t.bigRect = big->geometry;
  t.cellHeight = t.bigRect.height() / bigRows;
  if (t.bigRect.height() != t.cellHeight * bigRows) {
    *error = "the tall xterm is not a whole number of rows high";
    return false;
  }
  const QPoint smallAt(t.bigRect.right() + 41, 0);
  if (!t.small.start(t.server.display(),
                     testing::apps::xterm(QStringLiteral("frames"), kColumns, kSmallRows, smallAt, smallCommand),
                     error)) {
    return false;
  }
  const std::optional<testing::WindowInfo> small = t.x.waitForWindow({.nameContains = "frames"}, 20000);
  if (!small) {
    *error = "the small xterm did not appear: " + t.small.output();
    return false;
  }
  t.smallRect = small->geometry;
  if (t.smallRect.width() != t.bigRect.width() || t.smallRect.height() != t.cellHeight * kSmallRows) {
    *error = "the two xterms have different cells";
    return false;
  }
  return true;
}

// Records frames of `region` while `scrollBy(lines)` moves the content, each located in the truth.
bool recordFrames(Terminals& t, const QRect& region, int maxOffset, const std::function<void(int)>& scrollBy,
                  CorpusSequence* s, std::string* error) {
  const std::vector<int> plan = irregularSteps(region.height(), t.cellHeight, 64);
  for (size_t k = 0;; ++k) {
    const QImage frame = t.x.grabSettled(region, 80);
    if (frame.isNull()) {
      *error = "the xterm did not settle";
      return false;
    }
    const std::vector<int> found = findInTruth(frame, s->truth, 0, 0, frame.width());
    if (found.size() != 1) {
      *error = "frame " + std::to_string(k) + (found.empty() ? " is nowhere in the truth" : " fits the truth twice");
      s->frames.push_back(frame);  // kept for a look; the build fails
      return false;
    }
    if (!s->offsets.empty() && found.front() <= s->offsets.back()) break;  // no further
    s->frames.push_back(frame);
    s->offsets.push_back(found.front());
    if (found.front() >= maxOffset || k >= plan.size()) break;
    scrollBy(plan[k] / t.cellHeight);
  }
  if (s->offsets.back() != maxOffset) {
    s->notes.push_back("stopped at " + std::to_string(s->offsets.back()) + " of " + std::to_string(maxOffset));
  }
  return true;
}

}  // namespace

bool buildXtermScrollbackSequence(const QString& file, CorpusSequence* s, std::string* error) {
  s->application = "xterm (scrollback, wheel)";
  const int lines = lineCount(file);
  if (lines == 0 || !fitsColumns(file, kColumns)) {
    *error = "cannot read " + file.toStdString() + ", or it has lines wider than the terminal";
    return false;
  }
  // The cursor hidden, so the row after the text is blank in both windows; no echo of our input.
  const QString command =
      QStringLiteral("stty -echo; printf '\\033[?25l'; cat %1; exec sleep 600").arg(testing::apps::shellQuote(file));
  Terminals t;
  if (!startTerminals(t, command, command, lines + 1, error)) return false;
  const QRect lastBigLine(t.bigRect.x(), t.bigRect.y() + (lines - 1) * t.cellHeight, t.bigRect.width(), t.cellHeight);
  const QRect lastSmallLine(t.smallRect.x(), t.smallRect.bottom() + 1 - 2 * t.cellHeight, t.smallRect.width(),
                            t.cellHeight);
  if (!testing::waitUntil([&] { return hasInk(t.x.grab(lastBigLine)) && hasInk(t.x.grab(lastSmallLine)); }, 20000)) {
    *error = "the xterms did not show the end of the text";
    return false;
  }
  s->truth = t.x.grabSettled(t.bigRect, 100);
  s->contentBegin = 0;
  s->contentEnd = s->truth.width();
  s->scale = 1;

  // Back to the first line of the scrollback, by wheel as a user would.
  const QPoint inside = t.smallRect.center();
  t.x.wheel(inside, -(lines / 5 + 10));
  t.x.parkPointer();
  const QImage top = s->truth.copy(0, 0, s->truth.width(), t.smallRect.height());
  if (!testing::waitUntil([&] { return t.x.grab(t.smallRect) == top; }, 10000)) {
    *error = "the small xterm did not reach the top of its scrollback, or renders lines differently";
    return false;
  }
  // A wheel click scrolls 5 lines; with Shift (our translation) 1 line.
  const auto scrollBy = [&](int count) {
    t.x.wheel(inside, count / 5);
    t.x.wheel(inside, count % 5, testing::shift);
    t.x.parkPointer();
  };
  return recordFrames(t, t.smallRect, s->truth.height() - t.smallRect.height(), scrollBy, s, error);
}

bool buildXtermLessSequence(const QString& file, CorpusSequence* s, std::string* error) {
  s->application = "less in xterm (typed line counts)";
  const int lines = lineCount(file);
  if (lines == 0 || !fitsColumns(file, kColumns)) {
    *error = "cannot read " + file.toStdString() + ", or it has lines wider than the terminal";
    return false;
  }
  const QString command = QStringLiteral("LESS= LESSHISTFILE=- exec less %1").arg(testing::apps::shellQuote(file));
  Terminals t;
  // One more row than the text for less's prompt, which stays out of every region.
  if (!startTerminals(t, command, command, lines + 1, error)) return false;
  const QRect bigText(t.bigRect.x(), t.bigRect.y(), t.bigRect.width(), lines * t.cellHeight);
  const QRect smallText(t.smallRect.x(), t.smallRect.y(), t.smallRect.width(), (kSmallRows - 1) * t.cellHeight);
  const QRect lastBigLine(t.bigRect.x(), t.bigRect.y() + (lines - 1) * t.cellHeight, t.bigRect.width(), t.cellHeight);
  if (!testing::waitUntil([&] { return hasInk(t.x.grab(lastBigLine)) && hasInk(t.x.grab(smallText)); }, 20000)) {
    *error = "less did not show the text";
    return false;
  }
  s->truth = t.x.grabSettled(bigText, 100);
  s->contentBegin = 0;
  s->contentEnd = s->truth.width();
  s->scale = 1;
  const std::optional<testing::WindowInfo> window = t.x.findWindow({.nameContains = "frames"});
  if (!window) {
    *error = "the small xterm went away";
    return false;
  }
  const auto scrollBy = [&](int count) {
    t.x.focus(window->id);
    t.x.type(std::to_string(count) + "j");
  };
  return recordFrames(t, smallText, s->truth.height() - smallText.height(), scrollBy, s, error);
}

}  // namespace rollagram::support
