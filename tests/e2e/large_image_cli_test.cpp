// Our own tall results read back by the built program: a 1280 × 60 000 PNG is over 300 MB of
// pixels, past the image reader's default allocation limit, and taller than the OCR engine reads
// in one piece.

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

namespace rollagram::e2e {
namespace {

struct ProgramRun {
  int status = -1;
  QString out;
  QString err;
};

ProgramRun rollagram(const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(ROLLAGRAM_BINARY), arguments);
  process.waitForFinished(300'000);
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// One line of text near the top, one across row 32 767 and one near the bottom.
const std::pair<int, const char*> kLines[] = {
    {200, "First line of the long page"}, {32'780, "Second line across the middle"}, {59'700, "Third line at the end"}};

class LargeImageCli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir;
    QImage page(1280, 60'000, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(28);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (const auto& [baseline, text] : kLines) painter.drawText(40, baseline, QString::fromLatin1(text));
    painter.end();
    ASSERT_TRUE(page.save(path()));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static QString path() { return dir_->filePath(QStringLiteral("tall.png")); }
  static QTemporaryDir* dir_;
};

QTemporaryDir* LargeImageCli::dir_ = nullptr;

TEST_F(LargeImageCli, StitchReadsItAsAnInput) {
  const QString out = dir_->filePath(QStringLiteral("out.png"));
  const ProgramRun run = rollagram({QStringLiteral("stitch"), QStringLiteral("-o"), out, path()});
  EXPECT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_EQ(QImageReader(out).size(), QSize(1280, 60'000));
}

TEST_F(LargeImageCli, OcrReadsEveryLineInOrder) {
  const ProgramRun run = rollagram({QStringLiteral("ocr"), path()});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  QStringList read = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (QString& line : read) line = line.trimmed();
  QStringList expected;
  for (const auto& [baseline, text] : kLines) expected << QString::fromLatin1(text);
  EXPECT_EQ(read, expected) << run.out.toStdString();
}

}  // namespace
}  // namespace rollagram::e2e
