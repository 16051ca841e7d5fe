#include "ocr/line_assembly.h"

#include <QList>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace rollagram::ocr {

namespace {

// Scripts written without spaces between words: Han ideographs, kana, CJK punctuation and the
// full-width forms that go with them.
bool isSpaceless(char32_t c) {
  return (c >= 0x3000 && c <= 0x303F) ||  // CJK symbols and punctuation
         (c >= 0x3040 && c <= 0x30FF) ||  // hiragana, katakana
         (c >= 0x31F0 && c <= 0x31FF) ||  // katakana phonetic extensions
         (c >= 0x3400 && c <= 0x4DBF) ||  // CJK extension A
         (c >= 0x4E00 && c <= 0x9FFF) ||  // CJK unified ideographs
         (c >= 0xF900 && c <= 0xFAFF) ||  // CJK compatibility ideographs
         (c >= 0xFF00 && c <= 0xFF60) ||  // full-width forms
         (c >= 0x20000 && c <= 0x3134F);  // CJK extensions B-G
}

bool isHangul(char32_t c) {
  return (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F);
}

char32_t first(const QString& text) {
  const QList<uint> codes = text.left(2).toUcs4();
  return codes.isEmpty() ? 0 : codes.first();
}

char32_t last(const QString& text) {
  const QList<uint> codes = text.right(2).toUcs4();
  return codes.isEmpty() ? 0 : codes.last();
}

}  // namespace

namespace {

int characterCount(const QString& text) { return int(text.trimmed().toUcs4().size()); }

// A word break that keeps a space, as assembleLine decides it.
bool keepsSpace(const RecognizedWord& previous, const RecognizedWord& word, const QString& text, int lineHeight) {
  const char32_t before = last(previous.text.trimmed());
  const char32_t after = first(text);
  const int gap = word.box.left() - previous.box.right() - 1;
  const bool cjkOnBothSides = (isSpaceless(before) || isHangul(before)) && (isSpaceless(after) || isHangul(after));
  const bool hangulWordBreak = (isHangul(before) || isHangul(after)) && gap >= kWordGapRatio * lineHeight;
  return !cjkOnBothSides || hangulWordBreak;
}

// Lines with spaces as wide as the gaps on the grid; `grid.pitch` > 0.
QString layoutLine(const RecognizedLine& line, const CharacterGrid& grid) {
  QString text;
  const RecognizedWord* previous = nullptr;
  int column = 0;  // where the text written so far ends, in characters
  for (const RecognizedWord& word : line.words) {
    const QString trimmed = word.text.trimmed();
    if (trimmed.isEmpty()) continue;
    if (grid.monospaced) {
      const int at = int(std::lround((word.box.left() - grid.left) / grid.pitch - grid.phase));
      int spaces = std::max(0, at - column);
      if (previous != nullptr) spaces = keepsSpace(*previous, word, trimmed, line.height) ? std::max(1, spaces) : 0;
      text += QString(spaces, QLatin1Char(' '));
      column += spaces;
    } else if (previous != nullptr && keepsSpace(*previous, word, trimmed, line.height)) {
      const double gap = (word.box.left() - previous->box.right() - 1) / grid.pitch;
      text += QString(gap >= 2.0 ? int(std::lround(gap)) : 1, QLatin1Char(' '));
    }
    text += trimmed;
    column += characterCount(trimmed);
    previous = &word;
  }
  return text;
}

}  // namespace

namespace {

struct Sample {
  double characters = 0;
  double width = 0;
};

// A least-squares line width = slope × characters + intercept: the slope is the advance of one
// character, the intercept the side bearings a box leaves out. None when the samples cannot tell.
std::optional<std::pair<double, double>> fitLine(const std::vector<Sample>& samples) {
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const Sample& sample : samples) {
    n += 1;
    sx += sample.characters;
    sy += sample.width;
    sxx += sample.characters * sample.characters;
    sxy += sample.characters * sample.width;
  }
  const double spread = n * sxx - sx * sx;
  if (n < 3 || spread <= 0) return std::nullopt;
  const double slope = (n * sxy - sx * sy) / spread;
  if (slope <= 0) return std::nullopt;
  return std::make_pair(slope, (sy - slope * sx) / n);
}

double offLine(const Sample& sample, const std::pair<double, double>& line) {
  return std::abs(sample.width - (line.first * sample.characters + line.second));
}

}  // namespace

CharacterGrid characterGrid(const std::vector<RecognizedLine>& lines) {
  CharacterGrid grid;
  std::vector<Sample> samples;
  double characters = 0, width = 0;
  for (const RecognizedLine& line : lines) {
    for (const RecognizedWord& word : line.words) {
      const int count = characterCount(word.text);
      if (count == 0) continue;
      grid.left = samples.empty() ? word.box.left() : std::min(grid.left, word.box.left());
      samples.push_back({double(count), double(word.box.width())});
      characters += count;
      width += word.box.width();
    }
  }
  if (samples.empty()) return grid;
  grid.pitch = width / characters;
  std::optional<std::pair<double, double>> line = fitLine(samples);
  if (!line) return grid;
  // Once more without the words far off the first line (a box cursor, a symbol read as another
  // script), which would tilt it.
  std::vector<Sample> close;
  for (const Sample& sample : samples) {
    if (offLine(sample, *line) <= line->first / 2) close.push_back(sample);
  }
  if (const auto refined = fitLine(close)) line = refined;
  grid.pitch = line->first;
  // Monospaced: nearly every word within a third of a character of the line. Proportional text
  // is off by whole characters ("illicit" is half as wide as "mammoth").
  std::size_t fitting = 0;
  for (const Sample& sample : samples) {
    if (offLine(sample, *line) <= line->first / 3) ++fitting;
  }
  grid.monospaced = double(fitting) >= 0.9 * double(samples.size());
  if (!grid.monospaced) return grid;
  // Boxes start a little inside their cells, by each first letter's side bearing; the typical
  // offset is the mean of where the boxes start within a cell, taken on a circle so that 0.95
  // and 0.05 average to 0.
  double sine = 0, cosine = 0;
  for (const RecognizedLine& line : lines) {
    for (const RecognizedWord& word : line.words) {
      if (characterCount(word.text) == 0) continue;
      const double angle = 2 * M_PI * (word.box.left() - grid.left) / grid.pitch;
      sine += std::sin(angle);
      cosine += std::cos(angle);
    }
  }
  grid.phase = std::atan2(sine, cosine) / (2 * M_PI);
  return grid;
}

std::vector<QString> assembleLines(const std::vector<RecognizedLine>& lines) {
  const CharacterGrid grid = characterGrid(lines);
  std::vector<QString> texts;
  texts.reserve(lines.size());
  for (const RecognizedLine& line : lines) {
    texts.push_back(grid.pitch > 0 ? layoutLine(line, grid) : assembleLine(line.words, line.height));
  }
  return texts;
}

QString assembleLine(const std::vector<RecognizedWord>& words, int lineHeight) {
  QString line;
  const RecognizedWord* previous = nullptr;
  for (const RecognizedWord& word : words) {
    const QString text = word.text.trimmed();
    if (text.isEmpty()) continue;
    if (previous != nullptr) {
      const char32_t before = last(previous->text.trimmed());
      const char32_t after = first(text);
      const int gap = word.box.left() - previous->box.right() - 1;
      const bool cjkOnBothSides = (isSpaceless(before) || isHangul(before)) && (isSpaceless(after) || isHangul(after));
      const bool hangulWordBreak = (isHangul(before) || isHangul(after)) && gap >= kWordGapRatio * lineHeight;
      if (!cjkOnBothSides || hangulWordBreak) line += QLatin1Char(' ');
    }
    line += text;
    previous = &word;
  }
  return line;
}

}  // namespace rollagram::ocr
