#include "app/gif_command.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include "gif/gif_reader.h"

namespace rollagram::app {
namespace {

struct CommandRun {
  int status = -1;
  QString out;
  QString err;
};

CommandRun gifCommand(const QStringList& args) {
  CommandRun run;
  QTextStream out(&run.out);
  QTextStream err(&run.err);
  run.status = runGifCommand(args, out, err);
  return run;
}

class GifCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString path(const QString& name) const { return dir_.filePath(name); }

  // A 960×540 picture with a bar whose length is `step`, saved as PNG.
  QString saveFrame(const QString& name, int step, QSize size = QSize(960, 540)) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(250, 250, 250));
    QPainter painter(&image);
    painter.fillRect(QRect(40, 200, 60 + step * 120, 100), QColor(30, 90, 200));
    painter.end();
    const QString file = path(name);
    EXPECT_TRUE(image.save(file));
    return file;
  }

  QTemporaryDir dir_;
};

// As the recorder does: scaled to 480 on the longest side, a repeated picture shown on.
TEST_F(GifCommandTest, EncodesTheFramesInOrderAtTheRateGiven) {
  const QStringList frames{saveFrame("a.png", 0), saveFrame("b.png", 1), saveFrame("b2.png", 1), saveFrame("c.png", 2)};
  const CommandRun run = gifCommand(QStringList{"--fps", "10", "-o", path("out.gif")} + frames);
  EXPECT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_TRUE(run.err.isEmpty());
  EXPECT_TRUE(run.out.isEmpty());
  const auto gif = testing::readGIF(path("out.gif"));
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->screen, QSize(480, 270));
  EXPECT_EQ(gif->loopCount, 0);
  EXPECT_EQ(gif->delays, (std::vector<int>{10, 20, 10}));
  ASSERT_EQ(gif->shown.size(), 3u);
  // The bar, halved: 30, 90 and 150 pixels long from x = 20.
  for (int i = 0; i < 3; ++i) {
    const int end = 20 + 30 + i * 60;
    EXPECT_LT(qRed(gif->shown[i].pixel(end - 3, 125)), 100) << i;
    EXPECT_GT(qRed(gif->shown[i].pixel(end + 3, 125)), 200) << i;
  }

  // Without --fps: 15 frames a second.
  ASSERT_EQ(gifCommand(QStringList{"-o", path("default.gif")} + frames).status, 0);
  EXPECT_EQ(testing::readGIF(path("default.gif"))->delays, (std::vector<int>{7, 13, 7}));
}

TEST_F(GifCommandTest, BadArgumentsExitWithTwoInOneLineAndWriteNothing) {
  const QString a = saveFrame("a.png", 0), small = saveFrame("small.png", 1, QSize(320, 200));
  QFile text(path("notes.png"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a picture");
  text.close();
  const QString out = path("out.gif");
  const struct {
    const char* name;
    QStringList args;
  } cases[] = {
      {"no output", {a}},
      {"not a GIF", {"-o", path("out.png"), a}},
      {"no frames", {"-o", out}},
      {"zero fps", {"--fps", "0", "-o", out, a}},
      {"too many fps", {"--fps", "51", "-o", out, a}},
      {"fps not a number", {"--fps", "fast", "-o", out, a}},
      {"unknown option", {"--loop", "-o", out, a}},
      {"missing frame", {"-o", out, a, path("missing.png")}},
      {"not an image", {"-o", out, a, text.fileName()}},
      {"sizes differ", {"-o", out, a, small}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandRun run = gifCommand(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("rollagram gif: "))) << run.err.toStdString();
    EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
    EXPECT_TRUE(QDir(dir_.path()).entryList({"*.gif", ".*.part"}, QDir::Files | QDir::Hidden).isEmpty());
  }
  // A folder that does not exist cannot be written to: a failure, not a bad argument.
  const CommandRun run = gifCommand({"-o", path("missing/out.gif"), a});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, QStringLiteral("rollagram gif: cannot write '%1'\n").arg(path("missing/out.gif")));
}

}  // namespace
}  // namespace rollagram::app
