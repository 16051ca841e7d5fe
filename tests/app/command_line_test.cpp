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

// Words the program cannot take: exit 2 and one line that names the actual mistake, before any
// display or running instance is looked for.
TEST(CommandLineTest, BadWordsAreBadArgumentsWithOneLineSayingWhy) {
  struct Case {
    QStringList args;
    const char* says;
  };
  const Case cases[] = {
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"region", "extra"}, "'region' takes no arguments (got 'extra')"},
      {{"rollagram://bogus"}, "unknown link 'rollagram://bogus'"},
      {{"stitch", "-o", "a.png", "-o", "b.png", "frame.png"}, "-o given more than once"},
      {{"stitch", "--scale", "10000", "-o", "a.png", "frame.png"}, "--scale '10000' is not a number above 0"},
      {{"capture", "--scrolling", "--scrolling", "--region", "0,0,9,9"}, "--scrolling given more than once"},
      {{"demo", "-o", "a.png", "-o", "b.png"}, "-o given more than once"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const ProgramRun run = runProgram(c.args);
    EXPECT_EQ(run.status, exitBadArguments);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String(c.says))) << run.err.toStdString();
  }
}

}  // namespace
}  // namespace rollagram::app
