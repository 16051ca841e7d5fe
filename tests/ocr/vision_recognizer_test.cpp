#include "ocr/vision_recognizer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "core/log.h"
#include "core/qt_scheduler.h"
#include "ocr/screen_text.h"
#include "ocr/tesseract_engine.h"

namespace rollagram::ocr {
namespace {

using testing::characterErrorRate;
using testing::renderLines;
using testing::Theme;

// Bounds on the character error rate. Prepared as the program does, every image below is read
// without a single error (Tesseract 5.3, DejaVu Sans); unprepared, the 11 and 13 px images lose
// 1-2 characters each (6 of the ~1,080 characters of all eight images, 0.56 %). Each image may
// lose 3 % (4 of its ~134 characters) so another FreeType or Tesseract build does not fail it,
// but over all images together at most 0.3 % (3 characters): losing the enlargement fails that.
constexpr double kMaxCharacterErrorRate = 0.03;
constexpr double kMaxOverallCharacterErrorRate = 0.003;

const QStringList kLines{QStringLiteral("The quick brown fox jumps over the lazy dog."),
                         QStringLiteral("Invoice 2024-07: total $1,234.56 (paid by card)"),
                         QStringLiteral("Open Settings > Network and choose Wi-Fi.")};

TEST(VisionRecognizer, ReadsScreenTextLineByLineAtSmallSizesInBothThemes) {
  QString allExpected;
  QString allRecognized;
  for (const Theme theme : {Theme::light, Theme::dark}) {
    for (const int pixelSize : {11, 13, 16, 20}) {
      SCOPED_TRACE(
          QStringLiteral("%1 px, %2").arg(pixelSize).arg(theme == Theme::light ? "light" : "dark").toStdString());
      const testing::ScreenText screen = renderLines(kLines, pixelSize, theme);
      core::Log::Capture log;
      const std::optional<QString> text = recognizeWithVisionNow(screen.image);
      ASSERT_TRUE(text.has_value());
      EXPECT_LE(characterErrorRate(screen.text, *text), kMaxCharacterErrorRate) << text->toStdString();
      allExpected += screen.text + QLatin1Char('\n');
      allRecognized += *text + QLatin1Char('\n');
      EXPECT_EQ(text->count(QLatin1Char('\n')), kLines.size() - 1) << "one line of text per observation";
      EXPECT_EQ(log.texts(), std::vector<std::string>{core::format("[rollagram] OCR Vision: 3 observations from %dx%d",
                                                                   screen.image.width(), screen.image.height())});
    }
  }
  EXPECT_LE(characterErrorRate(allExpected, allRecognized), kMaxOverallCharacterErrorRate);
}

// Chinese, Japanese and Korean lines come back as they are written: the engine's spaces between
// Han and kana characters are gone, Korean keeps its word breaks.
TEST(VisionRecognizer, ReadsChineseJapaneseAndKoreanWithoutSpacesInsideWords) {
  const QString family = QStringLiteral("WenQuanYi Micro Hei");
  if (!QFontDatabase::hasFamily(family)) GTEST_SKIP() << "needs the font " << family.toStdString();
  const QStringList lines{QStringLiteral("屏幕文字识别测试"), QStringLiteral("螢幕文字辨識測試"),
                          QStringLiteral("スクリーンの文字を読む"), QStringLiteral("화면의 글자를 읽습니다")};
  for (const Theme theme : {Theme::light, Theme::dark}) {
    for (const int pixelSize : {13, 16}) {
      SCOPED_TRACE(pixelSize);
      const testing::ScreenText screen = renderLines(lines, pixelSize, theme, family);
      const std::optional<QString> text = recognizeWithVisionNow(screen.image);
      ASSERT_TRUE(text.has_value());
      // Measured 0-2.4 % (one Hangul syllable misread at 16 px); the engine's own spacing gave 43 %.
      EXPECT_LE(characterErrorRate(screen.text, *text), 0.05) << text->toStdString();
      const QStringList read = text->split(QLatin1Char('\n'));
      ASSERT_EQ(read.size(), lines.size()) << text->toStdString();
      for (int i = 0; i < 3; ++i) EXPECT_FALSE(read[i].contains(QLatin1Char(' '))) << read[i].toStdString();
      EXPECT_EQ(read[3].count(QLatin1Char(' ')), 2) << read[3].toStdString();
    }
  }
}

// A table comes back row by row with its cells in order and set apart by at least two spaces.
// The engine's own page analysis (PageLayout::automatic) reads it column by column: 24 lines,
// character error rate 74 %.
TEST(VisionRecognizer, TableKeepsItsRowsAndColumns) {
  const std::vector<QStringList> rows{
      {"Package", "Version", "Installed size", "Updated"},     {"qt6-base-dev", "6.4.2", "12.5 MB", "2023-01-10"},
      {"libopencv-core-dev", "4.6.0", "3.1 MB", "2022-12-02"}, {"libtesseract-dev", "5.3.0", "9.8 MB", "2023-01-04"},
      {"libgif-dev", "5.2.1", "94 kB", "2022-11-19"},          {"libimagequant-dev", "2.17.0", "47 kB", "2022-10-30"},
  };
  for (const Theme theme : {Theme::light, Theme::dark}) {
    for (const int pixelSize : {12, 14}) {
      SCOPED_TRACE(
          QStringLiteral("%1 px, %2").arg(pixelSize).arg(theme == Theme::light ? "light" : "dark").toStdString());
      const testing::ScreenText table = testing::renderTable(rows, pixelSize, theme);
      const std::optional<QString> text = recognizeWithVisionNow(table.image);
      ASSERT_TRUE(text.has_value());
      // Measured: 0 % at 12 and 14 px in both themes.
      EXPECT_LE(characterErrorRate(table.text, *text), 0.01) << text->toStdString();
      const QStringList lines = text->split(QLatin1Char('\n'));
      ASSERT_EQ(lines.size(), qsizetype(rows.size())) << text->toStdString();
      for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(lines[qsizetype(r)].split(QRegularExpression(QStringLiteral(" {2,}"))).size(), rows[r].size())
            << lines[qsizetype(r)].toStdString();
      }
    }
  }
}

TEST(VisionRecognizer, TextOnATransparentGroundIsRead) {
  QImage image(480, 60, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(16);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(12, 36, kLines.first());
  painter.end();
  const std::optional<QString> text = recognizeWithVisionNow(image);
  ASSERT_TRUE(text.has_value());
  EXPECT_LE(characterErrorRate(kLines.first(), *text), kMaxCharacterErrorRate) << text->toStdString();
}

TEST(VisionRecognizer, ARegionWithoutTextGivesAnEmptyTextAndAnEmptyImageNone) {
  QImage blank(200, 100, QImage::Format_ARGB32_Premultiplied);
  blank.fill(QColor(245, 245, 245));
  core::Log::Capture log;
  EXPECT_EQ(recognizeWithVisionNow(blank), std::optional<QString>(QString()));
  EXPECT_EQ(recognizeWithVisionNow(QImage()), std::nullopt);
  EXPECT_EQ(log.texts(), (std::vector<std::string>{"[rollagram] OCR Vision: 0 observations from 200x100",
                                                   "[rollagram] OCR Vision: error=the image is empty"}));
}

TEST(VisionRecognizer, CompletesOnceOnTheMainQueueAfterReturning) {
  core::QtScheduler scheduler;
  const testing::ScreenText screen = renderLines(kLines.mid(0, 1), 14, Theme::light);
  QEventLoop loop;
  bool returned = false;
  int calls = 0;
  std::optional<QString> result;
  recognizeWithVision(
      screen.image,
      [&](Recognition recognition) {
        EXPECT_TRUE(returned);
        EXPECT_TRUE(scheduler.isMainThread());
        ++calls;
        result = std::move(recognition.text);
        loop.quit();
      },
      scheduler);
  returned = true;
  QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(result.has_value());
  EXPECT_LE(characterErrorRate(screen.text, *result), kMaxCharacterErrorRate) << result->toStdString();
}

TEST(TesseractEngine, UsesThePreferredLanguagesThatAreInstalledInTheirOrder) {
  const QString system = tessdataDirectory();
  ASSERT_FALSE(system.isEmpty());
  QStringList everything;
  for (const char* language : kPreferredLanguages) {
    if (QFile::exists(QDir(system).filePath(QString::fromLatin1(language) + ".traineddata"))) everything << language;
  }
  EXPECT_EQ(installedLanguages(), everything);

  // Only Korean and English installed (and a language the program does not ask for).
  QTemporaryDir data;
  for (const char* language : {"kor", "eng"}) {
    const QString name = QString::fromLatin1(language) + ".traineddata";
    if (!QFile::exists(QDir(system).filePath(name))) GTEST_SKIP() << "needs " << language;
    ASSERT_TRUE(QFile::link(QDir(system).filePath(name), data.filePath(name)));
  }
  QFile other(data.filePath(QStringLiteral("deu.traineddata")));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.close();
  const QByteArray saved = qgetenv("TESSDATA_PREFIX");
  qputenv("TESSDATA_PREFIX", data.path().toLocal8Bit());
  EXPECT_EQ(installedLanguages(), (QStringList{QStringLiteral("eng"), QStringLiteral("kor")}));
  const LineRecognition lines = recognizeLines(renderLines(kLines.mid(0, 1), 16, Theme::light).image);
  EXPECT_FALSE(lines.error.has_value());
  EXPECT_EQ(lines.lines.size(), 1u);
  releaseIdleEngines();  // loaded again on demand
  EXPECT_EQ(recognizeLines(renderLines(kLines.mid(0, 1), 16, Theme::dark).image).lines.size(), 1u);
  if (saved.isNull()) {
    qunsetenv("TESSDATA_PREFIX");
  } else {
    qputenv("TESSDATA_PREFIX", saved);
  }
}

// The engine reads at most 32 767 rows: a taller capture is read in strips, cut where no text is
// (the lines placed across the engine's limit stay whole), the lines in the order they are shown.
TEST(TesseractEngine, ImagesTallerThanTheEngineReadsAreReadInStripsCutBetweenLines) {
  const testing::ScreenText screen = renderLines(kLines, 16, Theme::light);
  const QImage& block = screen.image;
  QImage tall(block.width(), 40'000, QImage::Format_RGB32);
  tall.fill(block.pixel(0, 0));
  QPainter painter(&tall);
  for (const int top : {100, 32'767 - block.height() / 2, tall.height() - block.height() - 50}) {
    painter.drawImage(0, top, block);
  }
  painter.end();

  const LineRecognition result = recognizeLines(tall);
  ASSERT_FALSE(result.error.has_value()) << result.error->toStdString();
  QStringList read;
  for (const QString& line : result.lines) {
    if (!line.trimmed().isEmpty()) read << line;
  }
  QStringList expected;
  for (int i = 0; i < 3; ++i) expected << kLines;
  ASSERT_EQ(read.size(), expected.size()) << read.join('\n').toStdString();
  EXPECT_LE(characterErrorRate(expected.join('\n'), read.join('\n')), kMaxCharacterErrorRate)
      << read.join('\n').toStdString();
}

}  // namespace
}  // namespace rollagram::ocr
