#include "core/texts.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace rollagram::core {
namespace {

TEST(TextsTest, BuiltInEnglishTableHasEveryTextExactly) {
  const auto english = TextTable::builtInEnglish();
  // 108 texts of the interface, the three explanations of missing X facilities, the three texts
  // of the API key row in the preferences, the four of a stitched result's problems and the five
  // that say why a result was not saved, copied or dragged out, and the ten with which the region,
  // OCR and GIF selections say what they are for, the line that says a selection is too small, and
  // the title of a failed recognition.
  EXPECT_EQ(english.size(), 135);
  const std::pair<const char*, const char*> samples[] = {
      {"menu.startCapture", "Start Scrolling Capture"},
      {"menu.stitching", "Stitching…"},
      {"guide.step1.desc", "⌘⇧1 scrolling screenshot · ⌘⇧2 region screenshot"},
      {"preview.recording", "⏺ %d frames · %@ to stop"},
      {"selection.ocr.hint", "Drag to select the text to recognize"},
      {"selection.hint.adjusting", "⏎ Start · A Toggle · Resize · ESC Cancel"},
      {"crop.confirm", "✂️ Confirm Crop"},
      {"error.checkPermission", "%@\n\nPlease check if Screen Recording permission is granted."},
      {"perm.degraded", "%@ not granted — reduced scroll precision. Click to grant."},
      {"pref.defaultFormat", "Default Image Format"},
      {"stitch.unproven", "Some frames could not be joined exactly"},
      {"save.jpegTooLarge", "JPEG holds at most 65 500 pixels on a side and this image is %@: save it as PNG or PDF."},
  };
  for (const auto& [key, text] : samples) {
    EXPECT_EQ(english.value(QString::fromUtf8(key)), QString::fromUtf8(text)) << key;
  }
}

TEST(TextsTest, LanguageTableWinsAndMissingKeysFallBackToEnglishUnchanged) {
  QTemporaryDir dir;
  const QString path = dir.filePath("zh_CN.json");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"menu.quit": "退出", "menu.about": 42})");
  file.close();

  const TextTable table(TextTable::builtInEnglish(), TextTable::loadJson(path));
  EXPECT_EQ(table.text("menu.quit"), QString::fromUtf8("退出"));
  // Not a text in the language table: English.
  EXPECT_EQ(table.text("menu.about"), QString("About rollagram"));
  // Missing from the language table: English, symbols and emoji as they stand.
  EXPECT_EQ(table.text("selection.startCapture"), QString::fromUtf8("📷 Start Capture"));
  EXPECT_EQ(table.text("preview.stopHint"), QString::fromUtf8("Press %@ or Esc to stop"));
  EXPECT_EQ(table.text("selection.hint.adjusting"), QString::fromUtf8("⏎ Start · A Toggle · Resize · ESC Cancel"));
}

TEST(TextsTest, MalformedOrMissingLanguageFileMeansEnglish) {
  QTemporaryDir dir;
  const QString path = dir.filePath("broken.json");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{ not json");
  file.close();
  EXPECT_TRUE(TextTable::loadJson(path).isEmpty());
  EXPECT_TRUE(TextTable::loadJson(dir.filePath("absent.json")).isEmpty());
  EXPECT_TRUE(TextTable::builtInLanguage("en_GB").isEmpty());
  EXPECT_TRUE(TextTable::builtInLanguage("xx_YY").isEmpty());

  const TextTable table(TextTable::builtInEnglish(), TextTable::loadJson(path));
  EXPECT_EQ(table.text("menu.quit"), QString("Quit"));
}

TEST(TextsTest, EachKeyIsResolvedOnceAndKept) {
  QHash<QString, QString> english{{"a", "first"}};
  const TextTable table(english, {});
  EXPECT_EQ(table.text("a"), QString("first"));
  EXPECT_EQ(table.text("a"), QString("first"));
  EXPECT_EQ(L("menu.ocr"), QString("OCR Text Capture"));
  EXPECT_EQ(L("no.such.key"), QString("no.such.key"));
}

}  // namespace
}  // namespace rollagram::core
