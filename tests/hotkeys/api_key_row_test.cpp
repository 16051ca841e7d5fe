#include "hotkeys/api_key_row.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "core/log.h"
#include "hotkeys/preferences_window.h"
#include "settings_fixture.h"

namespace rollagram::hotkeys {
namespace {

// A keyring that answers when the test says so, as the real one answers later over D-Bus.
class SlowKeyring {
 public:
  ApiKeyStore store() {
    return {[this](std::function<void(QString)> done) { pendingRead = std::move(done); },
            [this](const QString& key, std::function<void(QString)> done) {
              written.push_back(key);
              pendingWrite = std::move(done);
            }};
  }
  std::function<void(QString)> pendingRead;
  std::function<void(QString)> pendingWrite;
  QStringList written;
};

class ApiKeyRowTest : public SettingsFixture {};

TEST_F(ApiKeyRowTest, ShowsTheStoredKeyMaskedAndSavesOnlyAChangedKey) {
  core::Log::Capture log;
  SlowKeyring keyring;
  PreferencesServices services;
  services.apiKey = keyring.store();
  PreferencesWindow window(services);
  ApiKeyRow* row = window.apiKeyRow();
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->field()->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(row->saveButton()->isEnabled());  // nothing to compare with yet
  ASSERT_TRUE(keyring.pendingRead);
  keyring.pendingRead("K81234567888957");
  EXPECT_EQ(row->field()->text(), "K81234567888957");
  EXPECT_FALSE(row->saveButton()->isEnabled());
  row->save();
  EXPECT_TRUE(keyring.written.isEmpty());

  row->field()->selectAll();
  QTest::keyClicks(row->field(), "  fresh-key-42 ");
  EXPECT_TRUE(row->saveButton()->isEnabled());
  EXPECT_EQ(row->saveButton()->text(), "Save");
  QTest::keyClick(row->field(), Qt::Key_Return);
  EXPECT_EQ(keyring.written, QStringList{"fresh-key-42"});
  EXPECT_FALSE(row->saveButton()->isEnabled());  // while the keyring works
  keyring.pendingWrite(QString());
  EXPECT_EQ(row->saveButton()->text(), "Saved");
  EXPECT_FALSE(row->saveButton()->isEnabled());
  EXPECT_TRUE(row->errorLabel()->text().isEmpty());

  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.text.find("K8123"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("fresh-key"), std::string::npos) << line.text;
  }
}

TEST_F(ApiKeyRowTest, AFailedSaveIsShownAndCanBeRetried) {
  SlowKeyring keyring;
  ApiKeyRow row(keyring.store());
  keyring.pendingRead(QString());
  QTest::keyClicks(row.field(), "abc");
  QTest::mouseClick(row.saveButton(), Qt::LeftButton);
  keyring.pendingWrite("No keyring is running");
  EXPECT_EQ(row.errorLabel()->text(), "No keyring is running");
  EXPECT_TRUE(row.saveButton()->isEnabled());
  EXPECT_EQ(row.saveButton()->text(), "Save");

  QTest::mouseClick(row.saveButton(), Qt::LeftButton);
  EXPECT_EQ(keyring.written, (QStringList{"abc", "abc"}));
  EXPECT_TRUE(row.errorLabel()->text().isEmpty());
  keyring.pendingWrite(QString());
  EXPECT_EQ(row.saveButton()->text(), "Saved");
  // Clearing the field and saving removes the key.
  row.field()->selectAll();
  QTest::keyClick(row.field(), Qt::Key_Backspace);
  QTest::mouseClick(row.saveButton(), Qt::LeftButton);
  EXPECT_EQ(keyring.written.last(), QString());
}

TEST_F(ApiKeyRowTest, TypingBeforeTheKeyringAnswersWinsAndLateAnswersAfterClosingAreHarmless) {
  SlowKeyring keyring;
  {
    ApiKeyRow row(keyring.store());
    QTest::keyClicks(row.field(), "typed");
    keyring.pendingRead("stored");
    EXPECT_EQ(row.field()->text(), "typed");
    EXPECT_TRUE(row.saveButton()->isEnabled());
    row.save();
  }
  keyring.pendingWrite(QString());  // the row is gone
  ApiKeyRow another(keyring.store());
  auto read = std::move(keyring.pendingRead);
  { ApiKeyRow gone(keyring.store()); }
  keyring.pendingRead("late");
  read("stored");
  EXPECT_EQ(another.field()->text(), "stored");
}

}  // namespace
}  // namespace rollagram::hotkeys
