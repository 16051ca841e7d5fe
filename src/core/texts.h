#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

class QTranslator;

namespace rollagram::core {

// The user-visible texts, by key. Each key has an English text built into the program; the
// translation for the user's language comes from Qt's translation files (texts_<language>.qm,
// embedded under :/i18n). A key the translation lacks gives the English text unchanged. Each
// key is resolved once, on first use, and kept until the language changes.
class TextTable {
 public:
  // The English text of a key; empty for an unknown key.
  static QString english(const QString& key);
  // Every key with its English text.
  static QHash<QString, QString> builtInEnglish();

  // The translation file for the first of `languages` (such as "zh_CN" or "zh") that has one;
  // null when none has (English needs none).
  static std::unique_ptr<QTranslator> translatorFor(const QStringList& languages);

  explicit TextTable(std::unique_ptr<QTranslator> translator);
  ~TextTable();

  QString text(const QString& key) const;
  // The language of the translation in use ("zh_CN"), empty for English.
  QString language() const;

 private:
  std::unique_ptr<QTranslator> translator_;
  mutable std::mutex mutex_;
  mutable QHash<QString, QString> cache_;
};

// The user's languages in order of preference, from the environment as gettext reads it:
// LC_ALL, else LC_MESSAGES, else LANG names the locale; LANGUAGE (a colon-separated list) comes
// first unless the locale is C or POSIX, which means untranslated. "zh_CN.UTF-8" gives "zh_CN".
QStringList languagesFromEnvironment(const QHash<QString, QString>& environment);
QStringList languagesFromEnvironment();

// The process-wide table: the language is taken from the environment on first use.
const TextTable& texts();

// Replaces the process-wide table with one for `languages` (tests and the language switch);
// an empty list means English.
void useLanguages(const QStringList& languages);

// The text of a key; "%@" and "%d" in it are filled by the caller.
QString L(const char* key);

}  // namespace rollagram::core
