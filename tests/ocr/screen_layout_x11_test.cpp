// A terminal session as a real xterm shows it, read off the (virtual) screen by `rollagram ocr
// --region`: every row of the terminal comes back as one line, with its indentation and aligned
// columns, because the engine reads the region as one block of text (its own layout analysis
// reads a table column by column) and words are put back in the character cells they occupy.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

#include "core/settings.h"
#include "ocr/ocr_command.h"
#include "ocr/screen_text.h"
#include "support/real_apps.h"
#include "support/xvfb_server.h"

namespace rollagram::ocr {
namespace {

using rollagram::testing::RealApp;
using rollagram::testing::XDriver;
using testing::characterErrorRate;

// The line with every character but the space replaced by 'x': equal shapes mean the words
// start in the same columns, whatever the engine read in them.
QString shape(QString line) {
  for (QChar& c : line) {
    if (c != QLatin1Char(' ')) c = QLatin1Char('x');
  }
  return line;
}

class ScreenLayoutX11Test : public rollagram::testing::XvfbTest {};

TEST_F(ScreenLayoutX11Test, TerminalSessionKeepsItsLinesAndColumns) {
  QFile file(QStringLiteral(ROLLAGRAM_OCR_TEST_DATA "/terminal_session.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString truth = QString::fromUtf8(file.readAll()).trimmed();
  const QStringList truthLines = truth.split(QLatin1Char('\n'));

  RealApp xterm;
  std::string error;
  // The cursor is hidden: it is no text.
  const QString command = QStringLiteral("printf '\\033[?25l'; cat %1; exec sleep 600")
                              .arg(rollagram::testing::apps::shellQuote(file.fileName()));
  ASSERT_TRUE(xterm.start(server_.display(),
                          rollagram::testing::apps::xterm(QStringLiteral("session"), 64, int(truthLines.size()) + 1,
                                                          QPoint(40, 30), command),
                          &error))
      << error;
  XDriver x;
  ASSERT_TRUE(x.open(server_.display(), &error)) << error;
  x.parkPointer();
  const auto window = x.waitForWindow({.nameContains = "session"}, 30000);
  ASSERT_TRUE(window) << xterm.output();
  ASSERT_FALSE(x.grabSettled(window->geometry, 150, 10000).isNull());

  QTemporaryDir dir;
  core::Settings::setShared(std::make_shared<core::Settings>(dir.filePath(QStringLiteral("rollagram.conf"))));
  QString outText, errText;
  QTextStream out(&outText), err(&errText);
  const QRect region = window->geometry;
  const int status = runOcrCommand(
      {QStringLiteral("--region"),
       QStringLiteral("%1,%2,%3,%4").arg(region.x()).arg(region.y()).arg(region.width()).arg(region.height())},
      out, err);
  core::Settings::setShared(nullptr);
  xterm.stop();
  ASSERT_EQ(status, 0) << errText.toStdString();

  const QStringList lines = outText.trimmed().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), truthLines.size()) << outText.toStdString();
  int sameLines = 0, sameShapes = 0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (lines[i] == truthLines[i]) ++sameLines;
    if (shape(lines[i]) == shape(truthLines[i])) ++sameShapes;
    EXPECT_EQ(shape(lines[i]), shape(truthLines[i])) << lines[i].toStdString();
  }
  const double cer = characterErrorRate(truth, outText);
  std::printf("terminal: %lld lines, %d read exactly, %d with every word in its column, CER %.2f %%\n",
              static_cast<long long>(lines.size()), sameLines, sameShapes, 100 * cer);
  // Measured (Tesseract 5.3, all five languages): 0.73 %: "40G 17G 21G" read as "406 176 216", "-o" as "-0".
  EXPECT_LE(cer, 0.02) << outText.toStdString();
  EXPECT_GE(sameShapes, lines.size() - 1) << outText.toStdString();
}

}  // namespace
}  // namespace rollagram::ocr
