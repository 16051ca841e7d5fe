#pragma once

#include <QRect>
#include <QString>
#include <vector>

namespace rollagram::ocr {

// A word as the engine found it, with its box in the recognized image.
struct RecognizedWord {
  QString text;
  QRect box;
};

// The text of one line from its words. The engine separates every pair of words by a space, and
// it cuts Chinese and Japanese text (which has no spaces) into many one- or two-character words,
// Korean into syllables. Between two Han or kana characters no space is kept; between Hangul
// syllables only where the gap shows a word break (at least kWordGapRatio of the line height).
// Everything else keeps one space.
QString assembleLine(const std::vector<RecognizedWord>& words, int lineHeight);

// A line as the engine found it: its words, left to right, and its height.
struct RecognizedLine {
  std::vector<RecognizedWord> words;
  int height = 0;
};

// How wide one character is, estimated from the words of a page.
struct CharacterGrid {
  double pitch = 0;         // pixels per character; 0 when the page has too few words to tell
  bool monospaced = false;  // every word is as wide as its characters times the pitch
  int left = 0;             // where the leftmost word's box starts
  double phase = 0;         // where boxes start in their cells relative to `left`, in characters (-0.5, 0.5]
};
CharacterGrid characterGrid(const std::vector<RecognizedLine>& lines);

// The lines of a page with their layout kept in spaces. On a monospaced page (terminals, code)
// every word is put in the column it is shown in, so indentation and aligned columns survive.
// Otherwise words are separated by one space, or by as many spaces as a wide gap (of at least
// two characters, as between the columns of a table) holds characters.
std::vector<QString> assembleLines(const std::vector<RecognizedLine>& lines);

// Measured on rendered Hangul at 13-20 px: gaps inside a word are 0.1-0.45 of the line height
// (a few reach 0.7 at 20 px), gaps between words 0.6-0.8.
inline constexpr double kWordGapRatio = 0.5;

}  // namespace rollagram::ocr
