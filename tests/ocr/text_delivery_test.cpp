#include "ocr/text_delivery.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <memory>

#include "core/log.h"
#include "core/settings.h"

namespace rollagram::ocr {
namespace {

class OcrSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = std::make_shared<core::Settings>(dir_.filePath(QStringLiteral("rollagram.conf")));
    core::Settings::setShared(settings_);
  }
  void TearDown() override { core::Settings::setShared(nullptr); }

  QTemporaryDir dir_;
  std::shared_ptr<core::Settings> settings_;
};

TEST(RemoveLineBreaks, KeepsParagraphBreaksAndJoinsLinesInside) {
  const struct {
    const char* name;
    QString text;
    QString expected;
  } cases[] = {
      {"two lines, a blank line, a third", QStringLiteral("one\ntwo\n\nthree"), QStringLiteral("one two\n\nthree")},
      {"three line feeds split as two plus one", QStringLiteral("a\n\n\nb"), QStringLiteral("a\n\n b")},
      {"four line feeds are two paragraph breaks", QStringLiteral("a\n\n\n\nb"), QStringLiteral("a\n\n\n\nb")},
      {"carriage returns are not touched", QStringLiteral("a\r\nb\r\n\r\nc"), QStringLiteral("a\r b\r \r c")},
      {"a trailing line feed becomes a space", QStringLiteral("end\n"), QStringLiteral("end ")},
      {"no line feeds", QStringLiteral("plain text"), QStringLiteral("plain text")},
      {"empty", QString(), QString()},
      {"text in other scripts", QStringLiteral("你好\n世界\n\n🙂"), QStringLiteral("你好 世界\n\n🙂")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(removeLineBreaks(c.text), c.expected);
  }
}

TEST_F(OcrSettingsTest, OnlyOcrSpaceSelectsTheOnlineEngine) {
  EXPECT_FALSE(usesOCRSpace()) << "absent";
  const struct {
    const char* value;
    bool online;
  } cases[] = {
      {"OCR_SPACE", true}, {"VISION_OFFLINE", false}, {"ocr_space", false}, {"OCR_SPACE_V2", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    settings_->setString(QString::fromLatin1(core::SettingsKey::ocrEngine), QString::fromLatin1(c.value));
    EXPECT_EQ(usesOCRSpace(), c.online);
  }
  settings_->setBool(QString::fromLatin1(core::SettingsKey::ocrEngine), true);
  EXPECT_FALSE(usesOCRSpace()) << "a value of another type";
}

TEST_F(OcrSettingsTest, FoundTextIsCopiedAsPlainTextWithTheSettingApplied) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const struct {
    bool remove;
    QString text;
    QString copied;
    const char* line;
  } cases[] = {
      {false, QStringLiteral("one\ntwo\n\nthree"), QStringLiteral("one\ntwo\n\nthree"),
       "[rollagram] OCR: copied 14 chars (linebreaks=kept)"},
      {true, QStringLiteral("one\ntwo\n\nthree"), QStringLiteral("one two\n\nthree"),
       "[rollagram] OCR: copied 14 chars (linebreaks=removed)"},
      // Characters are counted in UTF-16 units: the emoji counts twice.
      {false, QStringLiteral("你好🙂"), QStringLiteral("你好🙂"),
       "[rollagram] OCR: copied 4 chars (linebreaks=kept)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    settings_->setBool(QString::fromLatin1(core::SettingsKey::ocrRemoveLinebreaks), c.remove);
    clipboard->setText(QStringLiteral("before"));
    core::Log::Capture log;
    std::optional<bool> reported;
    deliverRecognizedText(
        c.text, [&](bool found) { reported = found; }, clipboard);
    ASSERT_EQ(reported, std::optional<bool>(true));
    EXPECT_EQ(clipboard->text(), c.copied);
    EXPECT_EQ(clipboard->mimeData()->formats(), QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(log.texts(), std::vector<std::string>{c.line});
  }
}

TEST_F(OcrSettingsTest, NothingFoundLeavesTheClipboardAlone) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  settings_->setBool(QString::fromLatin1(core::SettingsKey::ocrRemoveLinebreaks), true);
  const std::optional<QString> nothing[] = {std::nullopt, QString(), QStringLiteral("")};
  for (const std::optional<QString>& text : nothing) {
    clipboard->setText(QStringLiteral("kept"));
    core::Log::Capture log;
    std::optional<bool> reported;
    deliverRecognizedText(
        text, [&](bool found) { reported = found; }, clipboard);
    EXPECT_EQ(reported, std::optional<bool>(false));
    EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));
    EXPECT_TRUE(log.texts().empty());
  }
}

}  // namespace
}  // namespace rollagram::ocr
