#include "app/image_files.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace rollagram::app {
namespace {

QRgb colourOf(int k) { return qRgb(k * 9, 255 - k * 7, (k * 53) % 256); }

class ImageFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // PNG files of distinct colours (and sizes, so a mix-up cannot pass), written by Qt's own writer.
  QStringList pictures(int count) {
    QStringList paths;
    for (int k = 0; k < count; ++k) {
      QImage image(40 + k, 30, QImage::Format_RGB32);
      image.fill(colourOf(k));
      paths << dir_.filePath(QStringLiteral("picture%1.png").arg(k));
      EXPECT_TRUE(image.save(paths.back()));
    }
    return paths;
  }

  QString notAnImage() {
    const QString path = dir_.filePath(QStringLiteral("notes.png"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("these are notes, not pixels\n");
    return path;
  }

  QTemporaryDir dir_;
};

TEST_F(ImageFilesTest, EveryFileLandsInItsOwnPlaceWhateverTheThreads) {
  const QStringList paths = pictures(25);
  for (int threads : {1, 2, 4, 0}) {
    SCOPED_TRACE(threads);
    const std::vector<ImageFile> files = readImageFiles(paths, QImage::Format_ARGB32_Premultiplied, threads);
    ASSERT_EQ(files.size(), size_t(paths.size()));
    for (int k = 0; k < paths.size(); ++k) {
      const QImage& image = files[size_t(k)].image;
      ASSERT_EQ(image.size(), QSize(40 + k, 30)) << "file " << k;
      EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
      EXPECT_EQ(image.pixel(k % 40, 29), colourOf(k)) << "file " << k;
      EXPECT_TRUE(files[size_t(k)].error.isEmpty());
    }
  }
  EXPECT_TRUE(readImageFiles({}, QImage::Format_RGB32).empty());
}

TEST_F(ImageFilesTest, EverythingBeforeTheFirstFailureIsReadAndTheFailureSaysWhy) {
  QStringList paths = pictures(12);
  const QString missing = dir_.filePath(QStringLiteral("missing.png"));
  paths.insert(7, notAnImage());
  paths.insert(9, missing);
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    const std::vector<ImageFile> files = readImageFiles(paths, QImage::Format_RGB32, threads);
    ASSERT_EQ(files.size(), size_t(paths.size()));
    for (int k = 0; k < 7; ++k) EXPECT_EQ(files[size_t(k)].image.pixel(0, 0), colourOf(k)) << "file " << k;
    EXPECT_TRUE(files[7].image.isNull());
    EXPECT_FALSE(files[7].error.isEmpty());
  }
  const std::vector<ImageFile> last = readImageFiles(QStringList{paths[0], paths[1], missing}, QImage::Format_RGB32, 2);
  EXPECT_FALSE(last[0].image.isNull());
  EXPECT_FALSE(last[1].image.isNull());
  EXPECT_TRUE(last[2].image.isNull());
  EXPECT_FALSE(last[2].error.isEmpty());
}

}  // namespace
}  // namespace rollagram::app
