#include "ocr/line_assembly.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace rollagram::ocr {
namespace {

// Words laid out left to right with the given gaps (in pixels) before each word after the first.
std::vector<RecognizedWord> wordsWithGaps(const QStringList& texts, const std::vector<int>& gaps) {
  std::vector<RecognizedWord> words;
  int x = 0;
  for (qsizetype i = 0; i < texts.size(); ++i) {
    if (i > 0) x += gaps[i - 1];
    words.push_back({texts[i], QRect(x, 0, 20 * int(texts[i].size()), 24)});
    x += 20 * int(texts[i].size());
  }
  return words;
}

TEST(LineAssembly, SpacesStayBetweenWordsButNotInsideChineseJapaneseOrKoreanWords) {
  const int lineHeight = 24;  // a word break in Hangul is a gap of at least 12 px
  const struct {
    const char* name;
    QStringList words;
    std::vector<int> gaps;
    QString line;
  } cases[] = {
      {"latin words keep their spaces even when tight", {"Open", "the", "menu."}, {2, 2}, "Open the menu."},
      {"han runs are joined", {"屏幕", "文", "字", "识别"}, {10, 3, 14}, "屏幕文字识别"},
      {"kana and han are joined", {"スク", "リー", "ン", "の", "文字"}, {5, 5, 5, 5}, "スクリーンの文字"},
      {"CJK punctuation joins too", {"你好", "，", "世界", "。"}, {4, 4, 4}, "你好，世界。"},
      {"latin next to han keeps the space", {"使用", "Qt", "6", "版本"}, {6, 6, 6}, "使用 Qt 6 版本"},
      {"hangul syllables join, word gaps stay",
       {"화", "면", "의", "글", "자", "를"},
       {6, 7, 17, 7, 4},
       "화면의 글자를"},
      {"hangul next to latin keeps the space", {"버전", "2.4"}, {3}, "버전 2.4"},
      {"empty words are dropped", {"a", " ", "b"}, {4, 4}, "a b"},
      {"surrogate pairs are read whole", {"𠀀", "𠀁"}, {4}, "𠀀𠀁"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(assembleLine(wordsWithGaps(c.words, c.gaps), lineHeight), c.line);
  }
  EXPECT_EQ(assembleLine({}, lineHeight), QString());
}

}  // namespace
}  // namespace rollagram::ocr
