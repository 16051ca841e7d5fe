#include "app/command_line.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace rollagram::app {
namespace {

struct ProgramRun {
  int status;
  QString out;
  QString err;
};

// Runs the built program, as a user or a script would.
ProgramRun runProgram(const QStringList& args) {
  QProcess process;
  process.start(QStringLiteral(ROLLAGRAM_BINARY), args);
  process.waitForFinished(30000);
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

TEST(CommandLineTest, VersionAndHelp) {
  const ProgramRun version = runProgram({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, QString("rollagram %1\n").arg(ROLLAGRAM_VERSION));

  const ProgramRun help = runProgram({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.err.isEmpty());
  for (const char* word : {"capture", "stitch", "demo", "ocr", "gif [--fps N]", "scrolling", "rollagram://"}) {
    EXPECT_TRUE(help.out.contains(QLatin1String(word))) << word;
  }
}

TEST(CommandLineTest, UnknownCommandIsABadArgumentWithOneLine) {
  const ProgramRun run = runProgram({"frobnicate"});
  EXPECT_EQ(run.status, exitBadArguments);
  EXPECT_TRUE(run.out.isEmpty());
  EXPECT_EQ(run.err.count('\n'), 1);
  EXPECT_TRUE(run.err.contains("frobnicate"));
}

}  // namespace
}  // namespace rollagram::app
