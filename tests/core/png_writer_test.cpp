#include "core/png_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdint>
#include <random>

namespace rollagram::core {
namespace {

// Screen-like pixels: flat bands, a hard edge, a gradient and noise, so every filter and match
// length is exercised; alpha (when asked for) covers 0, 255 and the values between.
QImage sampleImage(int width, int height, bool alpha) {
  QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  std::mt19937 random(7);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      QRgb c = qRgb(250, 250, 250);
      if (y % 9 < 3) c = qRgb(20, 30, 200);
      if (x > width / 2) c = qRgb(x * 255 / width, y * 255 / height, 90);
      if (x % 7 == 3 && y > height / 2) c = qRgb(random() % 256, random() % 256, random() % 256);
      image.setPixel(x, y, alpha ? (c & 0xffffff) | (uint(x * 37 + y * 11) % 256) << 24 : c);
    }
  }
  return image;
}

struct Chunk {
  QByteArray type;
  QByteArray data;
};

std::vector<Chunk> chunks(const QByteArray& png) {
  std::vector<Chunk> out;
  for (qsizetype at = 8; at + 12 <= png.size();) {
    const auto length = qFromBigEndian<quint32>(png.constData() + at);
    out.push_back({png.mid(at + 4, 4), png.mid(at + 8, length)});
    at += 12 + qsizetype(length);
  }
  return out;
}

QByteArray chunk(const QByteArray& png, const char* type) {
  for (const Chunk& c : chunks(png)) {
    if (c.type == type) return c.data;
  }
  return {};
}

QByteArray imageData(const QByteArray& png, qsizetype rawSize) {
  QByteArray compressed;
  for (const Chunk& c : chunks(png)) {
    if (c.type == "IDAT") compressed += c.data;
  }
  QByteArray raw(rawSize, '\0');
  uLongf length = uLongf(raw.size());
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &length, reinterpret_cast<const Bytef*>(compressed.constData()),
                 uLong(compressed.size())) != Z_OK ||
      length != uLongf(raw.size()))
    return {};
  return raw;
}

TEST(PngWriter, DecodesToTheExactPixelsAsRgbWhenOpaqueAndRgbaWithAlpha) {
  struct Case {
    const char* name;
    QImage image;
    int colourType;  // PNG: 2 = RGB, 6 = RGBA
  };
  QImage premultiplied = sampleImage(61, 40, true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage gray = sampleImage(17, 9, false).convertToFormat(QImage::Format_Grayscale8);
  const std::vector<Case> cases = {
      {"opaque", sampleImage(333, 120, false), 2},
      {"one pixel", sampleImage(1, 1, false), 2},
      {"alpha", sampleImage(200, 71, true), 6},
      {"premultiplied alpha", premultiplied, 6},
      {"grayscale", gray, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray png = pngBytes(c.image);
    ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    const QByteArray header = chunk(png, "IHDR");
    ASSERT_EQ(header.size(), 13);
    EXPECT_EQ(qFromBigEndian<quint32>(header.constData()), quint32(c.image.width()));
    EXPECT_EQ(qFromBigEndian<quint32>(header.constData() + 4), quint32(c.image.height()));
    EXPECT_EQ(header[8], 8);  // bits per channel
    EXPECT_EQ(header[9], c.colourType);
    const QImage back = QImage::fromData(png, "png");
    ASSERT_EQ(back.size(), c.image.size());
    const QImage::Format compared = c.colourType == 6 ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    EXPECT_EQ(back.convertToFormat(compared), c.image.convertToFormat(compared));
  }
}

TEST(PngWriter, FiltersEveryRowAsAskedAndKeepsThePixelDensity) {
  QImage image = sampleImage(90, 30, false);
  image.setDotsPerMeterX(5669);  // 144 dots per inch
  image.setDotsPerMeterY(3780);
  struct Case {
    PngSettings settings;
    char filterByte;  // what each row of the image data starts with
  };
  for (const Case& c :
       {Case{{5, PngFilters::up, ZlibStrategy::standard}, 2}, Case{{1, PngFilters::sub, ZlibStrategy::rle}, 1},
        Case{{9, PngFilters::none, ZlibStrategy::filtered}, 0}}) {
    SCOPED_TRACE(int(c.filterByte));
    const QByteArray png = pngBytes(image, c.settings);
    const qsizetype stride = 1 + 3 * image.width();
    const QByteArray raw = imageData(png, stride * image.height());
    ASSERT_FALSE(raw.isEmpty());
    for (int y = 0; y < image.height(); ++y) EXPECT_EQ(raw[y * stride], c.filterByte) << "row " << y;
    const QByteArray density = chunk(png, "pHYs");
    ASSERT_EQ(density.size(), 9);
    EXPECT_EQ(qFromBigEndian<quint32>(density.constData()), 5669u);
    EXPECT_EQ(qFromBigEndian<quint32>(density.constData() + 4), 3780u);
    EXPECT_EQ(density[8], 1);  // per metre
    EXPECT_EQ(QImage::fromData(png, "png").convertToFormat(QImage::Format_RGB32), image);
  }
}

TEST(PngWriter, ADeviceThatRefusesBytesOrNoImageFailsWithAReason) {
  const QImage image = sampleImage(300, 200, false);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile readOnly(dir.filePath(QStringLiteral("existing.png")));
  ASSERT_TRUE(readOnly.open(QIODevice::WriteOnly));
  readOnly.close();
  ASSERT_TRUE(readOnly.open(QIODevice::ReadOnly));
  QString error;
  EXPECT_FALSE(writePng(image, readOnly, error));
  EXPECT_FALSE(error.isEmpty());

  QBuffer closed;
  error.clear();
  EXPECT_FALSE(writePng(image, closed, error));
  EXPECT_FALSE(error.isEmpty());

  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  error.clear();
  EXPECT_FALSE(writePng(QImage(), buffer, error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(pngBytes(QImage()).isEmpty());
}

}  // namespace
}  // namespace rollagram::core
