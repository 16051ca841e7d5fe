#include "support/real_corpus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cmath>
#include <cstring>
#include <functional>

#include "support/real_corpus_builders.h"

namespace rollagram::support {

namespace {

struct SequenceRecipe {
  std::string name;
  std::function<bool(CorpusSequence*, std::string*)> build;
};

std::vector<SequenceRecipe> recipes() {
  std::vector<SequenceRecipe> list;
  for (const char* page : {"docs", "table", "chat", "dark"}) {
    for (int scale : {1, 2}) {
      const QString file = QString::fromLatin1(page) + QStringLiteral(".html");
      list.push_back({std::string("chromium-") + page + "-" + std::to_string(scale) + "x",
                      [file, scale](CorpusSequence* s, std::string* e) {
                        return buildBrowserSequence(Browser::chromium, file, scale, s, e);
                      }});
    }
  }
  list.push_back({"firefox-docs-1x", [](CorpusSequence* s, std::string* e) {
                    return buildBrowserSequence(Browser::firefox, QStringLiteral("docs.html"), 1, s, e);
                  }});
  list.push_back({"firefox-dark-2x", [](CorpusSequence* s, std::string* e) {
                    return buildBrowserSequence(Browser::firefox, QStringLiteral("dark.html"), 2, s, e);
                  }});
  list.push_back({"xterm-log", [](CorpusSequence* s, std::string* e) {
                    return buildXtermScrollbackSequence(realAppsData(QStringLiteral("terminal_log.txt")), s, e);
                  }});
  list.push_back({"xterm-less-source", [](CorpusSequence* s, std::string* e) {
                    return buildXtermLessSequence(realAppsData(QStringLiteral("line_index.c")), s, e);
                  }});
  list.push_back({"mupdf-pdf", [](CorpusSequence* s, std::string* e) { return buildMupdfSequence(s, e); }});
  return list;
}

bool rowsEqual(const QImage& a, int rowA, const QImage& b, int rowB, int columnBegin, int columnEnd) {
  const auto* lineA = reinterpret_cast<const quint32*>(a.constScanLine(rowA));
  const auto* lineB = reinterpret_cast<const quint32*>(b.constScanLine(rowB));
  return std::memcmp(lineA + columnBegin, lineB + columnBegin,
                     static_cast<size_t>(columnEnd - columnBegin) * sizeof(quint32)) == 0;
}

// Every frame must show the truth at its offset below the header band; a frame that does not is
// a capture of something else (not yet painted, re-rendered differently) and the corpus would lie.
bool checkAgainstTruth(CorpusSequence* s, std::string* error) {
  const int height = s->frameHeight();
  for (size_t k = 0; k < s->frames.size(); ++k) {
    const QImage& frame = s->frames[k];
    if (frame.size() != s->frames.front().size()) {
      *error = "frame " + std::to_string(k) + " has another size";
      return false;
    }
    const int step = k == 0 ? 0 : s->offsets[k] - s->offsets[k - 1];
    if (step > (height - s->staticTop) * 9 / 10) {
      *error = "step " + std::to_string(step) + " to frame " + std::to_string(k) + " leaves too little overlap";
      return false;
    }
    if (s->offsets[k] + height > s->truth.height()) {
      *error = "frame " + std::to_string(k) + " at " + std::to_string(s->offsets[k]) + " reaches below the truth";
      return false;
    }
    for (int row = s->staticTop; row < height; ++row) {
      if (!rowsEqual(frame, row, s->truth, s->offsets[k] + row, s->contentBegin, s->contentEnd)) {
        const std::vector<int> found = findInTruth(frame, s->truth, s->staticTop, s->contentBegin, s->contentEnd);
        *error = "frame " + std::to_string(k) + " row " + std::to_string(row) + " differs from truth row " +
                 std::to_string(s->offsets[k] + row) + " (frame found in the truth at " +
                 (found.empty() ? std::string("no offset") : std::to_string(found.front())) + ")";
        return false;
      }
    }
    // The first frame shows the top of the document, header band included, exactly as the truth.
    // (In later frames a header's shadow falls on other rows of the content.)
    for (int row = 0; k == 0 && row < s->staticTop; ++row) {
      if (!rowsEqual(frame, row, s->truth, row, s->contentBegin, s->contentEnd)) {
        *error = "frame " + std::to_string(k) + " header row " + std::to_string(row) + " differs from the truth";
        return false;
      }
    }
  }
  return true;
}

}  // namespace

std::vector<int> CorpusSequence::steps() const {
  std::vector<int> list;
  for (size_t k = 1; k < offsets.size(); ++k) list.push_back(offsets[k] - offsets[k - 1]);
  return list;
}

std::vector<std::string> corpusSequenceNames() {
  std::vector<std::string> names;
  for (const SequenceRecipe& recipe : recipes()) names.push_back(recipe.name);
  return names;
}

std::vector<int> irregularSteps(int contentHeight, int unit, int count) {
  // Fractions of the content height; negative entries are absolute pixels (a few rows).
  static const double kPattern[] = {0.9,  -20, 0.52, 0.27, 0.88, -3,   0.63, 0.12, 0.8,
                                    0.41, 0.9, 0.33, 0.71, -40,  0.57, 0.22, 0.86, 0.05};
  const int largest = std::max(unit, static_cast<int>(0.9 * contentHeight) / unit * unit);
  std::vector<int> steps;
  for (int k = 0; k < count; ++k) {
    const double entry = kPattern[k % std::size(kPattern)];
    const double pixels = entry < 0 ? -entry : entry * contentHeight;
    const int step = static_cast<int>(std::lround(pixels / unit)) * unit;
    steps.push_back(std::clamp(step, unit, largest));
  }
  return steps;
}

std::vector<int> findInTruth(const QImage& frame, const QImage& truth, int fromRow, int columnBegin, int columnEnd,
                             int limit) {
  std::vector<int> found;
  const int rows = frame.height() - fromRow;
  for (int offset = 0; offset + frame.height() <= truth.height(); ++offset) {
    int row = fromRow;
    while (row < frame.height() && rowsEqual(frame, row, truth, offset + row, columnBegin, columnEnd)) ++row;
    if (row == frame.height() && rows > 0) {
      found.push_back(offset);
      if (static_cast<int>(found.size()) >= limit) break;
    }
  }
  return found;
}

bool buildCorpusSequence(const std::string& name, CorpusSequence* sequence, std::string* error) {
  for (const SequenceRecipe& recipe : recipes()) {
    if (name != recipe.name) continue;
    QElapsedTimer timer;
    timer.start();
    *sequence = CorpusSequence{};
    sequence->name = name;
    if (!recipe.build(sequence, error)) return false;
    if (sequence->frames.size() < 2 || sequence->offsets.size() != sequence->frames.size()) {
      *error = "only " + std::to_string(sequence->frames.size()) + " frames";
      return false;
    }
    if (sequence->offsets.front() != 0) {
      *error = "the first frame is not at the top of the document";
      return false;
    }
    if (!checkAgainstTruth(sequence, error)) return false;
    sequence->expected =
        sequence->truth.copy(0, 0, sequence->truth.width(), sequence->offsets.back() + sequence->frameHeight());
    sequence->buildSeconds = static_cast<double>(timer.elapsed()) / 1000.0;
    return true;
  }
  *error = "no corpus sequence named " + name;
  return false;
}

bool saveCorpusSequence(const CorpusSequence& s, const QString& directory) {
  QDir dir(directory);
  if (!dir.mkpath(QStringLiteral("."))) return false;
  for (const QString& old : dir.entryList({QStringLiteral("*.png")}, QDir::Files)) dir.remove(old);
  bool ok = true;
  for (size_t k = 0; k < s.frames.size(); ++k) {
    if (s.frames[k].isNull()) continue;
    ok = s.frames[k].save(dir.filePath(QStringLiteral("frame-%1.png").arg(k, 2, 10, QLatin1Char('0')))) && ok;
  }
  if (!s.truth.isNull()) ok = s.truth.save(dir.filePath(QStringLiteral("truth.png"))) && ok;
  if (!s.expected.isNull()) ok = s.expected.save(dir.filePath(QStringLiteral("expected.png"))) && ok;
  QFile info(dir.filePath(QStringLiteral("offsets.txt")));
  if (!info.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QByteArray text = "# " + QByteArray::fromStdString(s.application) + ", truth " + QByteArray::number(s.truth.width()) +
                    "x" + QByteArray::number(s.truth.height()) + "\n# offsets (device pixels):";
  for (int offset : s.offsets) text += ' ' + QByteArray::number(offset);
  text += "\n# content columns " + QByteArray::number(s.contentBegin) + ".." + QByteArray::number(s.contentEnd) +
          ", static top " + QByteArray::number(s.staticTop) + ", scale " + QByteArray::number(s.scale) + "\n";
  for (const std::string& note : s.notes) text += "# " + QByteArray::fromStdString(note) + "\n";
  info.write(text);
  return ok;
}

QString realAppsData(const QString& name) { return QStringLiteral(ROLLAGRAM_REAL_APPS_DATA "/") + name; }

}  // namespace rollagram::support
