#include "app/app_commands.h"

#include <QRegularExpression>

namespace rollagram::app {

namespace {

constexpr const char* kScheme = "rollagram://";

}  // namespace

std::optional<AppCommand> commandForWord(const QString& word) {
  static const std::pair<const char*, AppCommand> table[] = {
      {"scrolling", AppCommand::scrolling}, {"region", AppCommand::region},           {"ocr", AppCommand::ocr},
      {"repeat", AppCommand::repeat},       {"window", AppCommand::window},           {"gif", AppCommand::gif},
      {"guide", AppCommand::guide},         {"preferences", AppCommand::preferences},
  };
  for (const auto& [name, command] : table) {
    if (word == QLatin1String(name)) return command;
  }
  return std::nullopt;
}

std::optional<AppCommand> commandForUrl(const QString& url) {
  // QUrl would fold the host to lower case; hosts are compared exactly.
  if (!url.startsWith(QLatin1String(kScheme))) return std::nullopt;
  QString host = url.mid(int(qstrlen(kScheme)));
  const qsizetype end = host.indexOf(QRegularExpression(QStringLiteral("[/?#:]")));
  if (end >= 0) host.truncate(end);
  static const std::pair<const char*, AppCommand> table[] = {
      {"scrolling", AppCommand::scrolling}, {"scroll", AppCommand::scrolling}, {"region", AppCommand::region},
      {"area", AppCommand::region},         {"ocr", AppCommand::ocr},          {"guide", AppCommand::guide},
  };
  for (const auto& [name, command] : table) {
    if (host == QLatin1String(name)) return command;
  }
  return std::nullopt;
}

bool isTrayRequest(const QStringList& words) {
  if (words.isEmpty()) return true;
  if (commandForWord(words.first())) return words.size() == 1;
  return words.first().contains(QLatin1String("://"));
}

std::optional<AppCommand> commandForArguments(const QStringList& words) {
  if (words.isEmpty()) return AppCommand::show;
  if (auto command = commandForWord(words.first())) return command;
  return commandForUrl(words.first());
}

}  // namespace rollagram::app
