#include "core/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace rollagram::core {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  QString path() const { return dir_.filePath("rollagram.conf"); }
  // A new store on the same file, as a restart of the program sees it.
  std::unique_ptr<Settings> restart() {
    if (current_) current_->sync();
    current_ = std::make_unique<Settings>(path());
    return std::make_unique<Settings>(path());
  }

  QTemporaryDir dir_;
  std::unique_ptr<Settings> current_;
};

TEST_F(SettingsTest, DefaultFormatMigrationRunsOnceAndOnlyRewritesTwo) {
  struct Case {
    const char* name;
    std::optional<qint64> stored;
    bool alreadyMigrated;
    qint64 expected;
  };
  const Case cases[] = {
      {"old 2 before migration becomes PNG", 2, false, 0},
      {"JPEG left alone", 1, false, 1},
      {"absent stays PNG", std::nullopt, false, 0},
      {"PDF chosen after migration survives", 2, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(path());
    {
      Settings settings(path());
      if (c.stored) settings.setInteger(SettingsKey::defaultFormat, *c.stored);
      if (c.alreadyMigrated) settings.setBool(SettingsKey::defaultFormatMigrated, true);
    }
    for (int start = 0; start < 3; ++start) {  // every later start
      Settings settings(path());
      settings.migrateDefaultFormat();
      EXPECT_EQ(settings.integer(SettingsKey::defaultFormat), c.expected);
      EXPECT_TRUE(settings.boolValue(SettingsKey::defaultFormatMigrated));
      EXPECT_EQ(settings.contains(SettingsKey::defaultFormat), c.stored.has_value());
    }
  }
}

TEST_F(SettingsTest, PdfChosenAfterTheFirstStartSurvivesLaterStarts) {
  {
    Settings settings(path());
    settings.setInteger(SettingsKey::defaultFormat, 2);
    settings.migrateDefaultFormat();
    EXPECT_EQ(settings.defaultFormat(), ImageFormat::png);
    settings.setInteger(SettingsKey::defaultFormat, 2);  // the user picks PDF
  }
  Settings later(path());
  later.migrateDefaultFormat();
  EXPECT_EQ(later.defaultFormat(), ImageFormat::pdf);
}

TEST_F(SettingsTest, EmptyStoreGivesTheDefaultsOfEveryKey) {
  Settings settings(path());
  settings.setBool(SettingsKey::hasSeenGuide, true);
  settings.setString(SettingsKey::ocrEngine, OcrEngineValue::ocrSpace);
  settings.setBool(SettingsKey::ocrRemoveLinebreaks, true);
  settings.setInteger(SettingsKey::defaultFormat, 1);
  settings.setData(SettingsKey::hotkey(1), QByteArray("{\"keyCode\":18}"));
  settings.setLastSelectionRegion(QRectF(1, 2, 3, 4));
  settings.clear();

  auto fresh = restart();
  EXPECT_FALSE(fresh->hasSeenGuide());  // guide shown at start
  EXPECT_EQ(fresh->ocrEngine(), QString("VISION_OFFLINE"));
  EXPECT_FALSE(fresh->ocrRemoveLinebreaks());
  EXPECT_EQ(fresh->defaultFormat(), ImageFormat::png);
  EXPECT_FALSE(fresh->lastSelectionRegion().has_value());
  EXPECT_FALSE(fresh->stitchDebug());
  EXPECT_FALSE(fresh->boolValue(SettingsKey::launchAtLogin));
  for (int slot = 1; slot <= 5; ++slot) EXPECT_FALSE(fresh->data(SettingsKey::hotkey(slot)).has_value());
  EXPECT_EQ(fresh->ocrSpaceURL(), QString(defaultOcrSpaceURL));
}

TEST_F(SettingsTest, TypedReadsGiveZeroValuesForAbsentOrMistypedKeys) {
  Settings settings(path());
  EXPECT_FALSE(settings.boolValue("nothing"));
  EXPECT_EQ(settings.integer("nothing"), 0);
  EXPECT_FALSE(settings.string("nothing").has_value());
  EXPECT_FALSE(settings.dictionary("nothing").has_value());
  EXPECT_FALSE(settings.data("nothing").has_value());

  settings.setString(SettingsKey::defaultFormat, "jpeg please");
  EXPECT_EQ(settings.integer(SettingsKey::defaultFormat), 0);
  settings.setString(SettingsKey::ocrEngine, "SOMETHING_ELSE");
  EXPECT_EQ(settings.ocrEngine(), QString("VISION_OFFLINE"));
  settings.setInteger("flag", 1);
  EXPECT_TRUE(settings.boolValue("flag"));
  settings.setString(SettingsKey::lastSelectionRegion, "not a dictionary");
  EXPECT_FALSE(settings.lastSelectionRegion().has_value());
}

TEST_F(SettingsTest, ValuesSurviveARestartWithTheirTypes) {
  {
    Settings settings(path());
    settings.setBool(SettingsKey::hasSeenGuide, true);
    settings.setInteger(SettingsKey::defaultFormat, 1);
    settings.setString(SettingsKey::ocrEngine, OcrEngineValue::ocrSpace);
    settings.setData(SettingsKey::hotkey(3), QByteArray("{\"keyCode\":20,\"modifiers\":768}"));
    settings.setLastSelectionRegion(QRectF(10.5, 20, 300, 400.25));
    settings.setBool(SettingsKey::stitchDebug, true);
  }
  Settings settings(path());
  EXPECT_TRUE(settings.hasSeenGuide());
  EXPECT_EQ(settings.defaultFormat(), ImageFormat::jpeg);
  EXPECT_EQ(settings.ocrEngine(), QString("OCR_SPACE"));
  EXPECT_EQ(settings.data(SettingsKey::hotkey(3)), QByteArray("{\"keyCode\":20,\"modifiers\":768}"));
  EXPECT_EQ(settings.lastSelectionRegion(), QRectF(10.5, 20, 300, 400.25));
  EXPECT_TRUE(settings.stitchDebug());
}

// Something that is not a regular file in the settings file's place (a FIFO: reading it would
// wait for a writer for ever) is neither read nor written; the settings live in memory.
TEST_F(SettingsTest, AFifoInPlaceOfTheFileIsNotOpened) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
  Settings settings(path());
  EXPECT_FALSE(settings.contains(SettingsKey::hotkey(1)));
  settings.setInteger(SettingsKey::hotkey(1), 7);
  settings.sync();
  EXPECT_EQ(settings.integer(SettingsKey::hotkey(1)), 7);
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(SettingsTest, LastRegionNeedsAllFourNumericEntries) {
  Settings settings(path());
  struct Case {
    const char* name;
    QVariantMap entries;
    bool valid;
  };
  const Case cases[] = {
      {"complete", {{"x", 1}, {"y", 2}, {"w", 3.5}, {"h", 4}}, true},
      {"missing h", {{"x", 1}, {"y", 2}, {"w", 3}}, false},
      {"text entry", {{"x", 1}, {"y", "two"}, {"w", 3}, {"h", 4}}, false},
      {"numeric text", {{"x", "1"}, {"y", "2"}, {"w", "3"}, {"h", "4"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.setDictionary(SettingsKey::lastSelectionRegion, c.entries);
    Settings reread(path());
    settings.sync();
    EXPECT_EQ(settings.lastSelectionRegion().has_value(), c.valid);
  }
}

TEST_F(SettingsTest, SharedStoreCanBeReplacedForTests) {
  auto store = std::make_shared<Settings>(path());
  Settings::setShared(store);
  Settings::shared().setBool(SettingsKey::stitchDebug, true);
  EXPECT_TRUE(store->stitchDebug());
  Settings::setShared(nullptr);
}

}  // namespace
}  // namespace rollagram::core
