#include "app/stitch_command.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>

#include "app/command_line.h"
#include "support/document_fixture.h"
#include "support/row_comparison.h"

namespace rollagram::app {
namespace {

using support::Document;
using support::DocumentOptions;

struct CommandRun {
  int status = -1;
  QString out;
  QString err;
};

CommandRun stitchCommand(const QStringList& args) {
  CommandRun run;
  QTextStream out(&run.out);
  QTextStream err(&run.err);
  run.status = runStitchCommand(args, out, err);
  out.flush();
  err.flush();
  return run;
}

class StitchCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  QString path(const QString& name) const { return dir_.filePath(name); }

  // Saves the frames of `doc` at `offsets` as PNG files frame0.png, frame1.png, …
  QStringList saveFrames(const Document& doc, int viewportHeight, const std::vector<int>& offsets) {
    QStringList paths;
    for (size_t k = 0; k < offsets.size(); ++k) {
      const QString file = path(QStringLiteral("frame%1.png").arg(k));
      EXPECT_TRUE(doc.frame(viewportHeight, offsets[k]).save(file));
      paths << file;
    }
    return paths;
  }

  static QString positions(const std::vector<int>& offsets, double scale) {
    QStringList words;
    for (int offset : offsets) words << QString::number(offset / scale);
    return words.join(QLatin1Char(','));
  }

  QTemporaryDir dir_;
};

// Tables and blank stretches shorter than the bands the measurement compares, so that measuring
// without positions finds every offset (long runs of identical rows are the stitch tests' subject).
DocumentOptions shortDocument() {
  DocumentOptions options;
  options.minHeightPoints = 2200;
  options.minTableRows = 3;
  options.maxTableRows = 5;
  options.minBlankPoints = 40;
  options.maxBlankPoints = 100;
  return options;
}

TEST_F(StitchCommandTest, BadInputGivesOneLineNamingItAndWritesNothing) {
  const Document doc = Document::render(shortDocument());
  const QStringList frames = saveFrames(doc, 500, {0, 300, 600});
  ASSERT_TRUE(doc.frame(400, 0).save(path("small.png")));
  {
    QFile text(path("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("these are notes, not pixels\n");
  }
  // A frame cut off half way, a PNG that says it is 0 × 0, and one of 20000 × 20000 (small on
  // disk, 1.6 GB as pixels).
  {
    QFile whole(frames[1]);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile cut(path("truncated.png"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(whole.read(whole.size() / 2));
    QFile empty(path("empty.png"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    const unsigned char header[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I',  'H',  'D',  'R', 0,
                                    0,    0,   0,   0,   0,    0,    0,    8,    6, 0, 0, 0,  0x1f, 0x15, 0xc4, 0x89};
    empty.write(reinterpret_cast<const char*>(header), sizeof header);
    QImage huge(20000, 20000, QImage::Format_Mono);
    huge.fill(0);
    ASSERT_TRUE(huge.save(path("huge.png")));
  }
  // An earlier result at the output path survives a rejected run.
  {
    QFile old(path("old.png"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier result");
  }
  const QString out = path("out.png");

  struct Case {
    const char* name;
    QStringList args;
    QString named;  // the file or value the message must name
    QString output = QString();
    QString notNamed = QString();  // a later bad file, which the message must not name
  };
  const std::vector<Case> cases = {
      {"missing file", QStringList{"-o", out, frames[0], path("missing.png")}, path("missing.png")},
      {"not an image", QStringList{"-o", out, frames[0], path("notes.png")}, path("notes.png")},
      {"different size", QStringList{"-o", out, frames[0], path("small.png"), frames[2]}, path("small.png")},
      {"truncated file", QStringList{"-o", out, frames[0], path("truncated.png"), frames[2]}, path("truncated.png")},
      // Frames are decoded at once: the later file fails first, the earlier one is still the one named.
      {"first of two bad frames",
       QStringList{"-o", out, frames[0], path("truncated.png"), path("notes.png"), frames[2]}, path("truncated.png"),
       QString(), path("notes.png")},
      {"zero size", QStringList{"-o", out, frames[0], path("empty.png")}, path("empty.png")},
      {"huge image", QStringList{"-o", out, path("huge.png"), frames[0]}, path("huge.png")},
      {"too few positions", QStringList{"--positions", "0,300", "-o", out} + frames, "2 values for 3 frames"},
      {"too many positions", QStringList{"--positions", "0,300,600,900", "-o", out} + frames, "4 values for 3 frames"},
      {"position not a number", QStringList{"--positions", "0,3o0,600", "-o", out} + frames, "'3o0'"},
      {"empty position", QStringList{"--positions", "0,,600", "-o", out} + frames, "''"},
      {"scale not a number", QStringList{"--scale", "two", "-o", out} + frames, "'two'"},
      {"scale zero", QStringList{"--scale", "0", "-o", out} + frames, "'0'"},
      {"no output", frames, "-o"},
      {"unknown output format", QStringList{"-o", path("out.bmp")} + frames, path("out.bmp"), path("out.bmp")},
      {"no frames", QStringList{"-o", out}, "no frames"},
      {"unknown option", QStringList{"--frobnicate", "-o", out} + frames, "frobnicate"},
      {"earlier output kept", QStringList{"-o", path("old.png"), frames[0], path("missing.png")}, path("missing.png"),
       path("old.png")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandRun run = stitchCommand(c.args);
    EXPECT_EQ(run.status, exitBadArguments);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(run.err.contains(c.named)) << run.err.toStdString();
    if (!c.notNamed.isEmpty()) {
      EXPECT_FALSE(run.err.contains(c.notNamed)) << run.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(out));
    if (c.output == path("old.png")) {
      QFile old(c.output);
      ASSERT_TRUE(old.open(QIODevice::ReadOnly));
      EXPECT_EQ(old.readAll(), QByteArray("earlier result"));
    } else if (!c.output.isEmpty()) {
      EXPECT_FALSE(QFile::exists(c.output));
    }
  }
}

TEST_F(StitchCommandTest, JoinsFramesAtTheGivenPositions) {
  const Document doc = Document::render(shortDocument());
  const std::vector<int> offsets{0, 280, 590, 800, 1100, 1250};
  const QStringList frames = saveFrames(doc, 500, offsets);
  const CommandRun run =
      stitchCommand(QStringList{"--positions", positions(offsets, 1.0), "-o", path("joined.png")} + frames);
  ASSERT_EQ(run.status, exitSuccess) << run.err.toStdString();
  EXPECT_TRUE(run.err.isEmpty());
  EXPECT_TRUE(support::rowsIdentical(QImage(path("joined.png")), doc.expectedStitch(500, offsets)));
}

TEST_F(StitchCommandTest, MeasuresThePositionsWhenNoneAreGiven) {
  const Document doc = Document::render(shortDocument());
  const std::vector<int> offsets{0, 280, 590, 800, 1100, 1250};
  const CommandRun run = stitchCommand(QStringList{"-o", path("joined.png")} + saveFrames(doc, 500, offsets));
  ASSERT_EQ(run.status, exitSuccess) << run.err.toStdString();
  EXPECT_TRUE(support::rowsIdentical(QImage(path("joined.png")), doc.expectedStitch(500, offsets)));
}

// Frames that share no rows are shown one below the other with a band between them, whatever
// positions are given, and the command says so: one warning line per such join, status 0.
TEST_F(StitchCommandTest, JoinsThePixelsCannotProveAreReportedNotGuessed) {
  const Document doc = Document::render(shortDocument());
  const std::vector<int> offsets{0, 300, 900, 1200};
  const QStringList frames = saveFrames(doc, 500, offsets);
  for (const QStringList& extra : {QStringList{}, QStringList{"--positions", positions({0, 300, 600, 900}, 1.0)}}) {
    const CommandRun run = stitchCommand(extra + QStringList{"-o", path("joined.png")} + frames);
    ASSERT_EQ(run.status, exitSuccess) << run.err.toStdString();
    EXPECT_EQ(run.err,
              "rollagram stitch: warning: frames 2 and 3 share no rows that prove how they join; they are shown one "
              "below the other, with a striped band at row 800\n");
    const QImage joined(path("joined.png"));
    EXPECT_EQ(joined.height(), 800 + 8 + 800);
    EXPECT_TRUE(support::rowsIdentical(joined.copy(0, 0, joined.width(), 800), doc.expectedStitch(500, {0, 300})));
    EXPECT_TRUE(support::rowsIdentical(joined.copy(0, 808, joined.width(), 800), doc.expectedStitch(500, {900, 1200})));
  }
}

TEST_F(StitchCommandTest, TwiceTheScaleWithPositionsInPoints) {
  DocumentOptions options = shortDocument();
  options.deviceScale = 2.0;
  options.theme = support::Theme::dark;
  options.minHeightPoints = 1800;
  const Document doc = Document::render(options);
  const std::vector<int> offsets{0, 600, 1100, 1540, 2100};
  const QStringList frames = saveFrames(doc, 1000, offsets);
  const CommandRun run = stitchCommand(
      QStringList{"--scale", "2", "--positions", positions(offsets, 2.0), "-o", path("joined.png")} + frames);
  ASSERT_EQ(run.status, exitSuccess) << run.err.toStdString();
  EXPECT_TRUE(support::rowsIdentical(QImage(path("joined.png")), doc.expectedStitch(1000, offsets)));
}

TEST_F(StitchCommandTest, WritesJpegPdfAndPngOnStandardOutput) {
  const Document doc = Document::render(shortDocument());
  const std::vector<int> offsets{0, 300, 600};
  const QStringList frames = saveFrames(doc, 500, offsets);
  const QStringList common{"--positions", positions(offsets, 1.0)};
  const QImage expected = doc.expectedStitch(500, offsets);

  ASSERT_EQ(stitchCommand(common + QStringList{"-o", path("joined.jpg")} + frames).status, exitSuccess);
  QFile jpeg(path("joined.jpg"));
  ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
  EXPECT_TRUE(jpeg.read(3).startsWith("\xff\xd8\xff"));
  const QImage decoded(path("joined.jpg"));
  ASSERT_EQ(decoded.size(), expected.size());
  // Lossy, but close: quality 90 keeps a text page within a few levels on average.
  double total = 0;
  for (int y = 0; y < decoded.height(); ++y) {
    for (int x = 0; x < decoded.width(); ++x)
      total += std::abs(qGray(decoded.pixel(x, y)) - qGray(expected.pixel(x, y)));
  }
  EXPECT_LT(total / (decoded.width() * decoded.height()), 3.0);

  ASSERT_EQ(stitchCommand(common + QStringList{"-o", path("joined.pdf")} + frames).status, exitSuccess);
  QFile pdf(path("joined.pdf"));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  const QByteArray pdfBytes = pdf.readAll();
  EXPECT_TRUE(pdfBytes.startsWith("%PDF-"));
  EXPECT_EQ(pdfBytes.count("/Type /Page\n") + pdfBytes.count("/Type /Page "), 1);
  const QRegularExpression mediaBox(
      QStringLiteral("/MediaBox \\[0 0 %1(\\.0+)? %2(\\.0+)?\\]").arg(expected.width()).arg(expected.height()));
  EXPECT_TRUE(mediaBox.match(QString::fromLatin1(pdfBytes)).hasMatch())
      << pdfBytes.mid(pdfBytes.indexOf("/MediaBox"), 60).toStdString();
  EXPECT_FALSE(pdfBytes.contains("/DCTDecode"));  // the page image is stored losslessly

  QByteArray bytes;
  QBuffer device(&bytes);
  device.open(QIODevice::WriteOnly);
  QTextStream out(&device);
  QString errText;
  QTextStream err(&errText);
  EXPECT_EQ(runStitchCommand(common + QStringList{"-o", "-"} + frames, out, err), exitSuccess);
  EXPECT_TRUE(bytes.startsWith("\x89PNG"));
  EXPECT_TRUE(support::rowsIdentical(QImage::fromData(bytes, "PNG"), expected));
}

TEST_F(StitchCommandTest, AnOutputThatCannotBeWrittenFailsWithOneLine) {
  const Document doc = Document::render(shortDocument());
  const QStringList frames = saveFrames(doc, 500, {0, 300});
  const QString target = path("no-such-folder/joined.png");
  const CommandRun run = stitchCommand(QStringList{"-o", target} + frames);
  EXPECT_EQ(run.status, exitFailure);
  EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1);
  EXPECT_TRUE(run.err.contains(target)) << run.err.toStdString();
  EXPECT_FALSE(QFile::exists(target));
}

}  // namespace
}  // namespace rollagram::app
