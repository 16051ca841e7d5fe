#pragma once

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

// Runs the command line (argv without the program name). Commands that need a GUI
// application create it themselves.
int runCommandLine(int argc, char** argv, QTextStream& out, QTextStream& err);

}  // namespace rollagram::app
