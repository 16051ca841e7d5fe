#include "core/texts.h"

#include <gtest/gtest.h>

#include <QTranslator>

#include "core/icons.h"

namespace rollagram::core {
namespace {

TEST(TextsTest, BuiltInEnglishTableHasEveryTextExactly) {
  const auto english = TextTable::builtInEnglish();
  // 108 texts of the interface, the three explanations of missing X facilities, the three texts
  // of the API key row in the preferences, the four of a stitched result's problems, the five
  // that say why a result was not saved, copied or dragged out, the ten with which the region,
  // OCR and GIF selections say what they are for, the 22 status, alert and error texts of
  // auto-scroll, stitching, the text prompt and GIF recording, the line that says a selection is
  // too small, and the title of a failed recognition.
  EXPECT_EQ(english.size(), 157);
  const std::pair<const char*, const char*> samples[] = {
      {"menu.startCapture", "Start Scrolling Capture"},
      {"menu.stitching", "Stitching…"},
      {"guide.step1.desc",
       "%1 scrolling screenshot · %2 region screenshot · %3 OCR · %4 repeat last region · %5 window screenshot"},
      {"preview.recording", "⏺ %d frames · %@ to stop"},
      {"selection.ocr.hint", "Drag to select the text to recognize"},
      {"selection.hint.adjusting", "⏎ Start · A Toggle · Resize · ESC Cancel"},
      {"crop.confirm", "✂️ Confirm Crop"},
      {"error.checkPermission", "%@\n\nPlease check that rollagram can read this display."},
      {"perm.degraded", "%@ not granted — reduced scroll precision. Click to grant."},
      {"pref.defaultFormat", "Default Image Format"},
      {"stitch.unproven", "Some frames could not be joined exactly"},
      {"save.jpegTooLarge", "JPEG holds at most 65 500 pixels on a side and this image is %@: save it as PNG or PDF."},
      {"engine.vision", "Tesseract (Offline)"},
      {"autoScroll.progress", "🔄 Auto-scrolling… %1 frames recorded"},
      {"gif.created", "GIF created (%1)"},
  };
  for (const auto& [key, text] : samples) {
    EXPECT_EQ(english.value(QString::fromUtf8(key)), QString::fromUtf8(text)) << key;
    EXPECT_EQ(TextTable::english(QString::fromUtf8(key)), QString::fromUtf8(text)) << key;
  }
}

TEST(TextsTest, SimplifiedChineseTranslatesEveryTextAndKeepsTheFixedChineseTextsExactly) {
  const TextTable table(TextTable::translatorFor({"zh_CN"}));
  ASSERT_EQ(table.language(), QString("zh_CN"));
  // Texts the program showed in Chinese in every language before it had translations.
  const std::pair<const char*, const char*> fixed[] = {
      {"autoScroll.progress", "🔄 自动滚动中… 已录 %1 帧"},
      {"autoScroll.pageDown", "🔄 切换 Page Down 滚动…"},
      {"autoScroll.arrowDown", "🔄 切换 Arrow Down 滚动…"},
      {"autoScroll.failed", "⚠️ 滚动注入失败 — 目标应用可能不支持自动滚动"},
      {"capture.noDisplay", "未找到显示器"},
      {"preview.stitching", "⏳ 拼接中…"},
      {"menu.stopGif", "停止录制 GIF"},
      {"gif.failed", "GIF 录制失败"},
      {"gif.failedDesc", "未能生成 GIF，请重试。"},
      {"gif.created", "GIF 已生成（%1）"},
      {"gif.saveQuestion", "是否保存到文件？"},
      {"gif.save", "保存"},
      {"gif.copy", "复制到剪贴板"},
      {"gif.cancel", "取消"},
      {"textPrompt.confirm", "确认"},
      {"textPrompt.cancel", "取消"},
      {"stitchError.insufficientImages", "需要至少 2 张图像，实际提供 %1 张"},
      {"stitchError.insufficientFeatures", "特征匹配数不足：%1 < 阈值 %2"},
      {"stitchError.openCV", "OpenCV 错误 [%1]: %2"},
      {"stitchError.homography", "无法计算单应性矩阵（RANSAC 失败）"},
      {"stitchError.noOverlap", "两张图像之间未检测到重叠区域"},
      {"stitchError.protected", "内容受 DRM 保护，无法捕获"},
  };
  for (const auto& [key, text] : fixed) EXPECT_EQ(table.text(key), QString::fromUtf8(text)) << key;
  // Same English, different keys, different translations.
  EXPECT_EQ(table.text("about.ok"), QString::fromUtf8("好"));
  EXPECT_EQ(TextTable::english("about.ok"), TextTable::english("textPrompt.confirm"));

  // Every text is translated, keeps the placeholders and the leading pictograph of its English text.
  const auto english = TextTable::builtInEnglish();
  for (auto it = english.begin(); it != english.end(); ++it) {
    const QString chinese = table.text(it.key());
    EXPECT_NE(chinese, it.value()) << it.key().toStdString();
    for (const char* placeholder : {"%@", "%d", "%1", "%2", "%3", "%4", "%5"}) {
      EXPECT_EQ(chinese.count(placeholder), it.value().count(placeholder)) << it.key().toStdString() << placeholder;
    }
    EXPECT_EQ(splitLeadingSymbol(chinese).hasGlyph, splitLeadingSymbol(it.value()).hasGlyph) << it.key().toStdString();
  }
}

TEST(TextsTest, LanguageComesFromTheEnvironmentAsGettextReadsIt) {
  struct Case {
    QHash<QString, QString> environment;
    QStringList languages;
  };
  const Case cases[] = {
      {{{"LANG", "en_US.UTF-8"}}, {"en_US"}},
      {{{"LANG", "zh_CN.UTF-8"}}, {"zh_CN"}},
      {{{"LANG", "zh_CN.GB18030@pinyin"}}, {"zh_CN"}},
      // LC_ALL over LC_MESSAGES over LANG.
      {{{"LANG", "zh_CN.UTF-8"}, {"LC_ALL", "en_GB.UTF-8"}}, {"en_GB"}},
      {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}}, {"zh_CN"}},
      // LANGUAGE is a list of preferences before the locale, except under C or POSIX.
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "zh_CN:en"}}, {"zh_CN", "en", "en_US"}},
      {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "zh_CN"}}, {}},
      {{{"LC_ALL", "POSIX"}, {"LANG", "zh_CN.UTF-8"}}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(languagesFromEnvironment(c.environment), c.languages) << c.environment.value("LANG").toStdString();
  }
}

TEST(TextsTest, TheFirstLanguageWithATranslationWinsAndEnglishNeedsNone) {
  struct Case {
    QStringList languages;
    QString chosen;  // empty: English
  };
  const Case cases[] = {
      {{"zh_CN"}, "zh_CN"},     {{"zh"}, "zh_CN"}, {{"zh_CN_x"}, "zh_CN"}, {{"xx_YY", "zh_CN"}, "zh_CN"},
      {{"en_GB", "zh_CN"}, ""}, {{"en"}, ""},      {{"fr_FR"}, ""},        {{}, ""},
  };
  for (const Case& c : cases) {
    const auto translator = TextTable::translatorFor(c.languages);
    EXPECT_EQ(translator ? translator->language() : QString(), c.chosen) << c.languages.join(':').toStdString();
  }
}

TEST(TextsTest, TheProcessTableFollowsALanguageChangeAndUnknownKeysShowThemselves) {
  useLanguages({"zh_CN"});
  EXPECT_EQ(L("menu.quit"), QString::fromUtf8("退出"));
  EXPECT_EQ(L("menu.quit"), QString::fromUtf8("退出"));  // kept after the first lookup
  useLanguages({"en_US"});
  EXPECT_EQ(L("menu.quit"), QString("Quit"));
  EXPECT_EQ(L("selection.startCapture"), QString::fromUtf8("📷 Start Capture"));
  EXPECT_EQ(L("no.such.key"), QString("no.such.key"));
  useLanguages(languagesFromEnvironment());
}

TEST(TextsTest, APictographAtTheStartBecomesAnIcon) {
  struct Case {
    const char* text;
    bool hasGlyph;
    Glyph glyph;
    const char* rest;
  };
  const Case cases[] = {
      {"📷 Start Capture", true, Glyph::camera, "Start Capture"},
      {"✂️ Confirm Crop", true, Glyph::scissors, "Confirm Crop"},
      {"⚠️ 滚动注入失败", true, Glyph::warning, "滚动注入失败"},
      {"🖱 Manual", true, Glyph::mouse, "Manual"},
      {"⏺ 3 frames", true, Glyph::record, "3 frames"},
      {"⏎ Start · A Toggle", false, Glyph::camera, "⏎ Start · A Toggle"},  // a key's symbol, in the fonts
      {"Quit", false, Glyph::camera, "Quit"},
      {"", false, Glyph::camera, ""},
  };
  for (const Case& c : cases) {
    const SymbolText split = splitLeadingSymbol(QString::fromUtf8(c.text));
    EXPECT_EQ(split.hasGlyph, c.hasGlyph) << c.text;
    if (c.hasGlyph) {
      EXPECT_EQ(split.glyph, c.glyph) << c.text;
    }
    EXPECT_EQ(split.text, QString::fromUtf8(c.rest)) << c.text;
  }
}

}  // namespace
}  // namespace rollagram::core
