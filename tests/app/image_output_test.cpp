#include "app/image_output.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "support/pdf_readers.h"

namespace rollagram::app {
namespace {

QImage tallImage(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) row[x] = qRgb(y & 255, (y >> 8) & 255, 90);
  }
  return image;
}

// What the commands write for a result taller than JPEG can hold, and as a PDF.
TEST(ImageOutput, ATallResultIsRefusedAsJpegWithTheReasonAndWrittenOnPdfPages) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QImage image = tallImage(8, 70000);
  QString out;
  QTextStream stream(&out);
  QString error;
  EXPECT_FALSE(writeImage(image, dir.filePath("tall.jpg"), stream, error));
  EXPECT_EQ(error, "JPEG holds at most 65 500 pixels on a side and this image is 8 × 70000: save it as PNG or PDF.");
  EXPECT_FALSE(QFile::exists(dir.filePath("tall.jpg")));

  error.clear();
  ASSERT_TRUE(writeImage(image, dir.filePath("tall.pdf"), stream, error)) << error.toStdString();
  EXPECT_EQ(support::pdfPageSizes(dir.filePath("tall.pdf")),
            (std::vector<QSizeF>{{8, 14400}, {8, 14400}, {8, 14400}, {8, 14400}, {8, 12400}}));
  const auto pages = support::renderPdfPages(support::PdfReader::mupdf, dir.filePath("tall.pdf"));
  ASSERT_TRUE(pages.has_value());
  EXPECT_TRUE(support::stackedPages(*pages) == image.convertToFormat(QImage::Format_RGB32));

  // An opaque result goes out as it is, not as a flattened copy.
  EXPECT_EQ(overWhite(image).constBits(), image.constBits());
}

}  // namespace
}  // namespace rollagram::app
