#pragma once

#include <QHash>
#include <QString>
#include <mutex>

namespace rollagram::core {

// The table of user-visible texts by key. A key is looked up in the user's language table
// first; a key that table lacks gives the English text unchanged. Each key is resolved once,
// on first use, and kept for the life of the table.
class TextTable {
 public:
  TextTable(QHash<QString, QString> english, QHash<QString, QString> language);

  QString text(const QString& key) const;

  // The English table built into the program.
  static QHash<QString, QString> builtInEnglish();
  // The built-in table for a locale name such as "zh_CN" (tries "zh_CN", then "zh"); empty when none.
  static QHash<QString, QString> builtInLanguage(const QString& localeName);
  // A table from a JSON object of key → text; empty when the file is missing or malformed.
  static QHash<QString, QString> loadJson(const QString& path);

 private:
  QHash<QString, QString> english_;
  QHash<QString, QString> language_;
  mutable std::mutex mutex_;
  mutable QHash<QString, QString> cache_;
};

// The process-wide table for the user's language.
const TextTable& texts();

// The text of a key; "%@" and "%d" in it are filled by the caller.
QString L(const char* key);

}  // namespace rollagram::core
