#include "core/texts.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace rollagram::core {

TextTable::TextTable(QHash<QString, QString> english, QHash<QString, QString> language)
    : english_(std::move(english)), language_(std::move(language)) {}

QString TextTable::text(const QString& key) const {
  std::lock_guard lock(mutex_);
  auto cached = cache_.constFind(key);
  if (cached != cache_.constEnd()) return *cached;
  QString resolved;
  if (auto localized = language_.constFind(key); localized != language_.constEnd()) {
    resolved = *localized;
  } else if (auto english = english_.constFind(key); english != english_.constEnd()) {
    resolved = *english;
  } else {
    // An unknown key shows itself, which makes the omission visible rather than blank.
    resolved = key;
  }
  cache_.insert(key, resolved);
  return resolved;
}

QHash<QString, QString> TextTable::loadJson(const QString& path) {
  QHash<QString, QString> table;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return table;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  if (!document.isObject()) return table;
  const QJsonObject object = document.object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.value().isString()) table.insert(it.key(), it.value().toString());
  }
  return table;
}

QHash<QString, QString> TextTable::builtInEnglish() { return loadJson(QStringLiteral(":/rollagram/texts/en.json")); }

QHash<QString, QString> TextTable::builtInLanguage(const QString& localeName) {
  QString name = localeName;
  while (!name.isEmpty()) {
    if (name == QLatin1String("en") || name.startsWith(QLatin1String("en_"))) return {};
    const QString path = QStringLiteral(":/rollagram/texts/%1.json").arg(name);
    if (QFile::exists(path)) return loadJson(path);
    const int cut = name.lastIndexOf(QLatin1Char('_'));
    name = cut > 0 ? name.left(cut) : QString();
  }
  return {};
}

const TextTable& texts() {
  static const TextTable table(TextTable::builtInEnglish(), TextTable::builtInLanguage(QLocale::system().name()));
  return table;
}

QString L(const char* key) { return texts().text(QString::fromUtf8(key)); }

}  // namespace rollagram::core
