#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <vector>

namespace rollagram::app {

// Exit statuses of the command line.
inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1;  // a capture or stitch that failed
inline constexpr int exitBadArguments = 2;

struct CommandContext {
  QStringList args;  // the words after the command name
  QTextStream& out;
  QTextStream& err;
};

struct Command {
  QString name;
  QString synopsis;  // shown by --help
  // Null while the command is not part of this build.
  std::function<int(CommandContext&)> run;
};

// Every command of the program, in the order --help lists them.
const std::vector<Command>& commands();

QString helpText();
QString versionText();

// "--name given more than once" for the first option of `options` set twice (taking the last one
// silently would hide a mistake in a script), else empty.
QString repeatedOption(const QCommandLineParser& parser, const QList<QCommandLineOption>& options);

// Runs the command line (argv without the program name). Commands that need a GUI
// application create it themselves.
int runCommandLine(int argc, char** argv, QTextStream& out, QTextStream& err);

}  // namespace rollagram::app
