// The built program stitching frame files, as a script would run it.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "support/document_fixture.h"
#include "support/row_comparison.h"

namespace rollagram {
namespace {

struct ProgramRun {
  int status = -1;
  QByteArray out;
  QString err;
};

ProgramRun runProgram(const QStringList& args) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));  // the command must not need a display of its own
  env.remove(QStringLiteral("DISPLAY"));
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(ROLLAGRAM_BINARY), args);
  EXPECT_TRUE(process.waitForFinished(60000));
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
          QString::fromUtf8(process.readAllStandardError())};
}

class StitchCli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    support::DocumentOptions options;
    options.minHeightPoints = 2400;
    options.minTableRows = 3;  // short runs of identical rows: every step measurable without positions
    options.maxTableRows = 5;
    options.minBlankPoints = 40;
    options.maxBlankPoints = 100;
    options.headerPoints = 65;  // the sticky-header detection band of a 520-row frame
    options.sideColumnPoints = 140;
    options.scrollbar = true;
    doc_ = std::make_unique<support::Document>(support::Document::render(options));
    for (size_t k = 0; k < offsets_.size(); ++k) {
      const QString file = dir_.filePath(QStringLiteral("frame%1.png").arg(k));
      ASSERT_TRUE(doc_->frame(kViewport, offsets_[k]).save(file));
      frames_ << file;
      positions_ << QString::number(offsets_[k]);
    }
  }

  bool matchesExpected(const QImage& result) const {
    const QRect content = doc_->contentRect(kViewport);
    const auto match =
        support::rowsIdentical(result, doc_->expectedStitch(kViewport, offsets_), content.left(), content.right() + 1);
    EXPECT_TRUE(match);
    return match;
  }

  static constexpr int kViewport = 520;
  const std::vector<int> offsets_{0, 300, 560, 800, 1090, 1250};
  QTemporaryDir dir_;
  std::unique_ptr<support::Document> doc_;
  QStringList frames_;
  QStringList positions_;
};

TEST_F(StitchCli, WritesTheJoinedImageToAFileAndToStandardOutput) {
  const QString out = dir_.filePath(QStringLiteral("joined.png"));
  const ProgramRun toFile = runProgram(QStringList{"stitch", "--positions", positions_.join(','), "-o", out} + frames_);
  ASSERT_EQ(toFile.status, 0) << toFile.err.toStdString();
  EXPECT_TRUE(toFile.out.isEmpty());
  EXPECT_TRUE(matchesExpected(QImage(out)));

  const ProgramRun toStdout = runProgram(QStringList{"stitch", "-o", "-"} + frames_);
  ASSERT_EQ(toStdout.status, 0) << toStdout.err.toStdString();
  EXPECT_TRUE(toStdout.out.startsWith("\x89PNG"));
  EXPECT_TRUE(matchesExpected(QImage::fromData(toStdout.out, "PNG")));
}

TEST_F(StitchCli, RejectsAMismatchedPositionListWithStatusTwo) {
  const QString out = dir_.filePath(QStringLiteral("joined.pdf"));
  const ProgramRun run = runProgram(QStringList{"stitch", "--positions", "0,300,x", "-o", out} + frames_);
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.out.isEmpty());
  EXPECT_EQ(run.err.count('\n'), 1);
  EXPECT_TRUE(run.err.contains(QLatin1String("'x'"))) << run.err.toStdString();
  EXPECT_FALSE(QFile::exists(out));
}

TEST_F(StitchCli, DamagedFramesGiveOneLineAndNoOutput) {
  QFile whole(frames_[1]);
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  const QString truncated = dir_.filePath(QStringLiteral("truncated.png"));
  QFile cut(truncated);
  ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
  cut.write(whole.read(whole.size() / 3));
  cut.close();
  const QString mixed = dir_.filePath(QStringLiteral("narrow.png"));
  ASSERT_TRUE(doc_->frame(kViewport, 0).copy(0, 0, 100, kViewport).save(mixed));

  for (const QString& bad : {truncated, mixed}) {
    const QString out = dir_.filePath(QStringLiteral("never.png"));
    const ProgramRun run = runProgram(QStringList{"stitch", "-o", out, frames_[0], bad, frames_[2]});
    EXPECT_EQ(run.status, 2);
    // The decoder's own complaint stays out: one line, ours.
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith(QLatin1String("rollagram stitch: "))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(bad)) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
  }
}

}  // namespace
}  // namespace rollagram
