#include "ocr/line_assembly.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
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

// A page set in 9 px character cells, each box starting 1-3 px into its first cell (the letter's
// side bearing) and ending 1 px before the last cell ends.
std::vector<RecognizedLine> monospacedPage(const QStringList& rows) {
  std::vector<RecognizedLine> lines;
  for (const QString& row : rows) {
    RecognizedLine line{{}, 16};
    static const QRegularExpression word(QStringLiteral("\\S+"));
    for (const QRegularExpressionMatch& m : word.globalMatch(row)) {
      const int bearing = 1 + int(m.capturedStart()) % 3;
      line.words.push_back({m.captured(), QRect(40 + 9 * int(m.capturedStart()) + bearing, 0,
                                                9 * int(m.capturedLength()) - bearing - 1, 16)});
    }
    lines.push_back(line);
  }
  return lines;
}

TEST(LineAssembly, MonospacedWordsStayInTheirColumns) {
  const QStringList rows{
      QStringLiteral("  PID STAT     TIME CMD"),
      QStringLiteral(" 2817 Ss   00:00:01 bash"),
      QStringLiteral("def count(path):"),
      QStringLiteral("    with open(path) as f:"),
      QStringLiteral("        return sum(1 for _ in f)"),
  };
  const std::vector<RecognizedLine> page = monospacedPage(rows);
  const CharacterGrid grid = characterGrid(page);
  EXPECT_TRUE(grid.monospaced);
  EXPECT_NEAR(grid.pitch, 9.0, 0.05);
  const std::vector<QString> lines = assembleLines(page);
  ASSERT_EQ(lines.size(), std::size_t(rows.size()));
  for (qsizetype i = 0; i < rows.size(); ++i) EXPECT_EQ(lines[std::size_t(i)], rows[i]);
}

TEST(LineAssembly, ProportionalWordsGetOneSpaceAndTableGapsSeveral) {
  // Words as wide as their letters in a proportional face: "illicit" narrow, "mammoth" wide.
  const std::vector<RecognizedLine> page{
      {{{"illicit", QRect(0, 0, 30, 16)}, {"mammoth", QRect(35, 0, 70, 16)}, {"ate", QRect(109, 0, 24, 16)}}, 16},
      {{{"Package", QRect(0, 0, 60, 16)},
        {"Version", QRect(140, 0, 56, 16)},
        {"12.5", QRect(240, 0, 30, 16)},
        {"MB", QRect(274, 0, 22, 16)}},
       16},
  };
  EXPECT_FALSE(characterGrid(page).monospaced);
  const std::vector<QString> lines = assembleLines(page);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], QStringLiteral("illicit mammoth ate"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Package {2,}Version {2,}12\\.5 MB$")).match(lines[1]).hasMatch())
      << lines[1].toStdString();
}

}  // namespace
}  // namespace rollagram::ocr
