#include "app/command_line.h"

#include <QGuiApplication>

#include "app/app_commands.h"
#include "app/capture_command.h"
#include "app/demo_command.h"
#include "app/gif_command.h"
#include "app/scrolling_capture.h"
#include "app/stitch_command.h"
#include "app/tray_app.h"
#include "ocr/ocr_command.h"

namespace rollagram::app {

const std::vector<Command>& commands() {
  static const std::vector<Command> list = [] {
    std::vector<Command> result;
    result.push_back({QStringLiteral("capture"),
                      QStringLiteral("capture [--region X,Y,W,H | --window ID] [--scrolling [--auto-scroll] "
                                     "[--from-top] [--max-seconds S]] [-o FILE]"),
                      [](CommandContext& c) { return runCaptureCommand(c.args, c.out, c.err); }});
    result.push_back({QStringLiteral("stitch"),
                      QStringLiteral("stitch [--positions Y0,Y1,...] [--scale S] -o OUT FRAME..."),
                      [](CommandContext& c) { return runStitchCommand(c.args, c.out, c.err); }});
    result.push_back({QStringLiteral("ocr"), QStringLiteral("ocr FILE|--region X,Y,W,H [--engine tesseract|ocrspace]"),
                      [](CommandContext& c) { return ocr::runOcrCommand(c.args, c.out, c.err); }});
    result.push_back({QStringLiteral("gif"), QStringLiteral("gif [--fps N] -o OUT.gif FRAME..."),
                      [](CommandContext& c) { return runGifCommand(c.args, c.out, c.err); }});
    result.push_back({QStringLiteral("demo"),
                      QStringLiteral("demo [-o FILE]       the built-in scrolling capture on a private display"),
                      [](CommandContext& c) { return runDemoCommand(c.args, c.out, c.err); }});
    return result;
  }();
  return list;
}

QString versionText() { return QStringLiteral("rollagram %1").arg(QString::fromLatin1(ROLLAGRAM_VERSION)); }

QString helpText() {
  QString text;
  QTextStream s(&text);
  s << "Usage: rollagram [COMMAND] [OPTIONS]\n"
    << "Scrolling screenshots for the Linux desktop.\n\n"
    << "  rollagram                    start the tray application (or forward to the running one)\n"
    << "  rollagram FLOW               run a flow in the running instance; FLOW is one of\n"
    << "                               scrolling, region, ocr, repeat, window, gif, guide, preferences\n"
    << "  rollagram rollagram://HOST   open a rollagram:// link\n";
  for (const Command& command : commands()) {
    s << "  rollagram " << command.synopsis;
    if (!command.run) s << "   (not in this build yet)";
    s << "\n";
  }
  s << "\nRegions are in top-left screen pixels. The output format follows the file extension\n"
    << "(.png, .jpg, .pdf); -o - writes PNG to standard output.\n"
    << "Exit status: 0 success, 1 failed capture or stitch, 2 bad arguments.\n\n"
    << "Options:\n"
    << "  -h, --help      show this help\n"
    << "  -V, --version   show the version\n";
  return text;
}

QString repeatedOption(const QCommandLineParser& parser, const QList<QCommandLineOption>& options) {
  const QStringList given = parser.optionNames();  // as given, repeats included
  for (const QCommandLineOption& option : options) {
    qsizetype times = 0;
    for (const QString& name : option.names()) times += given.count(name);
    if (times > 1) {
      const QString name = option.names().constLast();
      return QStringLiteral("%1%2 given more than once").arg(name.size() == 1 ? "-" : "--", name);
    }
  }
  return {};
}

int runCommandLine(int argc, char** argv, QTextStream& out, QTextStream& err) {
  QStringList words;
  for (int i = 1; i < argc; ++i) words << QString::fromLocal8Bit(argv[i]);

  if (words.isEmpty()) return runTrayApplication(argc, argv, words, out, err);
  const QString first = words.first();
  if (first == QLatin1String("-h") || first == QLatin1String("--help") || first == QLatin1String("help")) {
    out << helpText();
    return exitSuccess;
  }
  if (first == QLatin1String("-V") || first == QLatin1String("--version")) {
    out << versionText() << "\n";
    return exitSuccess;
  }
  // A flow name alone ("ocr") goes to the tray application; with arguments it is a command.
  if (isTrayRequest(words)) return runTrayApplication(argc, argv, words, out, err);
  for (const Command& command : commands()) {
    if (command.name != first) continue;
    if (!command.run) {
      err << "rollagram: '" << first << "' is not in this build yet\n";
      return exitFailure;
    }
    // A command's errors are its own one-line messages; Qt's warnings (a decoder's complaint about
    // a damaged file, a missing runtime folder) would add lines of their own.
    quietQtMessages();
    CommandContext context{words.mid(1), out, err};
    return command.run(context);
  }
  if (commandForWord(first)) {
    err << "rollagram: '" << first << "' takes no arguments (got '" << words.mid(1).join(QLatin1Char(' '))
        << "'); see rollagram --help\n";
    return exitBadArguments;
  }
  err << "rollagram: unknown command '" << first << "'; see rollagram --help\n";
  return exitBadArguments;
}

}  // namespace rollagram::app
