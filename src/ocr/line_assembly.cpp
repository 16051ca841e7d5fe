#include "ocr/line_assembly.h"

#include <QList>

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
