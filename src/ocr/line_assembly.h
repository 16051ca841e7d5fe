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

// Measured on rendered Hangul at 13-20 px: gaps inside a word are 0.1-0.45 of the line height
// (a few reach 0.7 at 20 px), gaps between words 0.6-0.8.
inline constexpr double kWordGapRatio = 0.5;

}  // namespace rollagram::ocr
