#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace rollagram::app {

// What a later process, a desktop link or the command line can ask the tray application to do.
enum class AppCommand { scrolling, region, ocr, repeat, window, gif, guide, preferences, show };

// A flow named on the command line ("region"); nothing for any other word.
std::optional<AppCommand> commandForWord(const QString& word);
// A rollagram:// link: the scheme must be exactly "rollagram" and the host one of scrolling,
// scroll, region, area, ocr, guide (compared exactly, case included); the rest is ignored.
std::optional<AppCommand> commandForUrl(const QString& url);
// What the words after the program name ask of the tray application: nothing (show it) for no
// words, a flow, or the first of several links. Nothing when the words are not such a request.
std::optional<AppCommand> commandForArguments(const QStringList& words);
// The words after the program name that belong to the tray application.
bool isTrayRequest(const QStringList& words);

}  // namespace rollagram::app
