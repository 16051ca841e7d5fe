#include "core/texts.h"

#include <QDir>
#include <QRegularExpression>
#include <QTranslator>
#include <vector>

#include "core/text_entries.h"

namespace rollagram::core {

namespace {

// Translations are looked up by English text with the key as the disambiguation, so two keys
// with the same English text ("Cancel") can have different translations.
constexpr const char* kContext = "texts";

const TextEntry* findEntry(const QString& key) {
  static const QHash<QString, const TextEntry*> index = [] {
    QHash<QString, const TextEntry*> byKey;
    for (const TextEntry& entry : textEntries()) byKey.insert(QString::fromUtf8(entry.key), &entry);
    return byKey;
  }();
  return index.value(key, nullptr);
}

// "zh_CN.UTF-8@variant" → "zh_CN"; "C" and "POSIX" → empty.
QString languageOfLocale(QString locale) {
  const qsizetype cut = locale.indexOf(QRegularExpression(QStringLiteral("[.@]")));
  if (cut >= 0) locale.truncate(cut);
  if (locale == QLatin1String("C") || locale == QLatin1String("POSIX")) return {};
  return locale.replace(QLatin1Char('-'), QLatin1Char('_'));
}

std::mutex& tableMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unique_ptr<TextTable>& tableSlot() {
  static std::unique_ptr<TextTable> table;
  return table;
}

// Tables replaced by a language change stay alive: a thread may still be reading one.
std::vector<std::unique_ptr<TextTable>>& retiredTables() {
  static std::vector<std::unique_ptr<TextTable>> tables;
  return tables;
}

std::unique_ptr<QTranslator> loadTranslation(const QString& name) {
  auto translator = std::make_unique<QTranslator>();
  if (translator->load(QStringLiteral(":/i18n/texts_%1.qm").arg(name))) return translator;
  return nullptr;
}

}  // namespace

QString TextTable::english(const QString& key) {
  const TextEntry* entry = findEntry(key);
  return entry ? QString::fromUtf8(entry->english.text) : QString();
}

QHash<QString, QString> TextTable::builtInEnglish() {
  QHash<QString, QString> table;
  for (const TextEntry& entry : textEntries()) {
    table.insert(QString::fromUtf8(entry.key), QString::fromUtf8(entry.english.text));
  }
  return table;
}

std::unique_ptr<QTranslator> TextTable::translatorFor(const QStringList& languages) {
  for (const QString& language : languages) {
    // English is the built-in text; a more general English entry must not fall through to the next language.
    if (language == QLatin1String("en") || language.startsWith(QLatin1String("en_"))) return nullptr;
    QString name = language;
    while (!name.isEmpty()) {
      if (auto translator = loadTranslation(name)) return translator;
      const qsizetype cut = name.lastIndexOf(QLatin1Char('_'));
      name = cut > 0 ? name.left(cut) : QString();
    }
    // A bare language ("zh") takes the translation of one of its countries.
    if (!language.contains(QLatin1Char('_'))) {
      const QStringList files =
          QDir(QStringLiteral(":/i18n")).entryList({QStringLiteral("texts_%1_*.qm").arg(language)});
      if (!files.isEmpty()) {
        if (auto translator = loadTranslation(files.first().mid(6).chopped(3))) return translator;
      }
    }
  }
  return nullptr;
}

TextTable::TextTable(std::unique_ptr<QTranslator> translator) : translator_(std::move(translator)) {}

TextTable::~TextTable() = default;

QString TextTable::language() const { return translator_ ? translator_->language() : QString(); }

QString TextTable::text(const QString& key) const {
  std::lock_guard lock(mutex_);
  auto cached = cache_.constFind(key);
  if (cached != cache_.constEnd()) return *cached;
  QString resolved;
  if (const TextEntry* entry = findEntry(key)) {
    if (translator_) resolved = translator_->translate(kContext, entry->english.text, entry->english.comment);
    if (resolved.isEmpty()) resolved = QString::fromUtf8(entry->english.text);
  } else {
    // An unknown key shows itself, which makes the omission visible rather than blank.
    resolved = key;
  }
  cache_.insert(key, resolved);
  return resolved;
}

QStringList languagesFromEnvironment(const QHash<QString, QString>& environment) {
  QString locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = environment.value(QString::fromLatin1(name));
    if (!locale.isEmpty()) break;
  }
  if (!locale.isEmpty() && languageOfLocale(locale).isEmpty()) return {};
  QStringList languages;
  for (const QString& item :
       environment.value(QStringLiteral("LANGUAGE")).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    const QString language = languageOfLocale(item);
    if (!language.isEmpty() && !languages.contains(language)) languages.append(language);
  }
  const QString language = languageOfLocale(locale);
  if (!language.isEmpty() && !languages.contains(language)) languages.append(language);
  return languages;
}

QStringList languagesFromEnvironment() {
  QHash<QString, QString> environment;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
    environment.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
  }
  return languagesFromEnvironment(environment);
}

const TextTable& texts() {
  std::lock_guard lock(tableMutex());
  auto& table = tableSlot();
  if (!table) table = std::make_unique<TextTable>(TextTable::translatorFor(languagesFromEnvironment()));
  return *table;
}

void useLanguages(const QStringList& languages) {
  std::lock_guard lock(tableMutex());
  auto& table = tableSlot();
  if (table) retiredTables().push_back(std::move(table));
  table = std::make_unique<TextTable>(TextTable::translatorFor(languages));
}

QString L(const char* key) { return texts().text(QString::fromUtf8(key)); }

}  // namespace rollagram::core
