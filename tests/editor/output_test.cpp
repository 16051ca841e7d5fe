#include "editor/output.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include "core/log.h"
#include "pixel_checks.h"
#include "support/pdf_readers.h"

namespace rollagram::editor {
namespace {

using core::ImageFormat;
using test::describe;
using test::near;

// Opaque colours on the left, fully transparent top-right quarter, half-transparent red bottom-right.
QImage sampleImage() {
  QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      QRgb c = qRgb(x * 6, y * 8, 100);
      if (x >= 20) c = y < 15 ? qRgba(0, 0, 0, 0) : qRgba(128, 0, 0, 128);  // premultiplied
      image.setPixel(x, y, c);
    }
  }
  return image;
}

QImage decode(const QByteArray& data, const char* format) {
  QImage image;
  image.loadFromData(data, format);
  return image;
}

TEST(FlattenOnWhite, TransparencyBecomesWhiteAndAlphaIsGone) {
  const QImage flat = flattenOnWhite(sampleImage());
  ASSERT_FALSE(flat.isNull());
  EXPECT_FALSE(flat.hasAlphaChannel());
  EXPECT_TRUE(near(flat.pixel(30, 5), 255, 255, 255, 0));
  EXPECT_TRUE(near(flat.pixel(30, 20), 255, 127, 127, 1)) << describe(flat.pixel(30, 20));
  EXPECT_EQ(flat.pixel(7, 9), qRgb(42, 72, 100));
  EXPECT_TRUE(flattenOnWhite(QImage()).isNull());
}

TEST(FlattenOnWhite, AnOpaqueImageIsItsOwnPixelsNotACopyAndOutlivesIt) {
  QImage flat;
  const uchar* pixels = nullptr;
  {
    QImage opaque(30, 20, QImage::Format_ARGB32_Premultiplied);
    opaque.fill(QColor(10, 20, 30));
    opaque.setPixel(3, 4, qRgb(200, 100, 0));
    flat = flattenOnWhite(opaque);
    pixels = opaque.constBits();
  }
  EXPECT_EQ(flat.constBits(), pixels);
  EXPECT_EQ(flat.format(), QImage::Format_RGB32);
  EXPECT_EQ(flat.pixel(3, 4), qRgb(200, 100, 0));
  EXPECT_EQ(flat.pixel(29, 19), qRgb(10, 20, 30));
  // One transparent pixel anywhere and it is a flattened copy.
  QImage almost(30, 20, QImage::Format_ARGB32_Premultiplied);
  almost.fill(QColor(10, 20, 30));
  almost.setPixel(29, 19, qRgba(0, 0, 0, 0));
  const QImage copy = flattenOnWhite(almost);
  EXPECT_NE(copy.constBits(), almost.constBits());
  EXPECT_EQ(copy.pixel(29, 19), qRgb(255, 255, 255));
}

TEST(Encoders, PngKeepsExactColoursWithTransparentPixelsWhite) {
  const QImage image = sampleImage();
  const QImage back = decode(pngData(image), "png");
  ASSERT_EQ(back.size(), image.size());
  EXPECT_FALSE(back.hasAlphaChannel());
  EXPECT_EQ(back.pixel(7, 9), qRgb(42, 72, 100));
  EXPECT_EQ(back.pixel(39, 0), qRgb(255, 255, 255));
  EXPECT_TRUE(pngData(QImage()).isEmpty());
}

TEST(Encoders, JpegUsesTheGivenQualityOverWhite) {
  QImage noisy(64, 64, QImage::Format_ARGB32_Premultiplied);
  quint32 seed = 12345;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      seed = seed * 1103515245u + 12345u;
      noisy.setPixel(x, y, qRgb(int(seed >> 24), int(seed >> 16) & 255, int(seed >> 8) & 255));
    }
  }
  const QByteArray low = jpegData(noisy, 0.5);
  const QByteArray standard = jpegData(noisy, jpegQuality);
  const QByteArray best = jpegData(noisy, 1.0);
  EXPECT_LT(low.size(), standard.size());
  EXPECT_LT(standard.size(), best.size());
  QBuffer buffer(const_cast<QByteArray*>(&standard));
  EXPECT_EQ(QImageReader(&buffer, "jpeg").imageFormat(), QImage::Format_RGB32);

  const QImage back = decode(jpegData(sampleImage(), jpegQuality), "jpeg");
  ASSERT_EQ(back.size(), QSize(40, 30));
  EXPECT_TRUE(near(back.pixel(32, 3), 255, 255, 255, 4)) << describe(back.pixel(32, 3));
}

TEST(Encoders, PdfHasOnePageOfThePixelSizeWithTheImageStoredLosslessly) {
  const QByteArray pdf = pdfData(sampleImage());
  ASSERT_TRUE(pdf.startsWith("%PDF"));
  const QString text = QString::fromLatin1(pdf);
  EXPECT_EQ(text.count(QRegularExpression("/Type\\s*/Page\\b")), 1);
  const auto box = QRegularExpression("/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)\\s*\\]").match(text);
  ASSERT_TRUE(box.hasMatch()) << text.left(2000).toStdString();
  EXPECT_DOUBLE_EQ(box.captured(1).toDouble(), 40.0);
  EXPECT_DOUBLE_EQ(box.captured(2).toDouble(), 30.0);
  EXPECT_FALSE(text.contains("/DCTDecode"));
  EXPECT_FALSE(text.contains("/Mask"));

  // The page's one picture: 40×30 RGB bytes, top row first, exact colours and white for transparency.
  const qsizetype imageAt = pdf.indexOf("/Width 40");
  ASSERT_GE(imageAt, 0);
  const qsizetype begin = pdf.indexOf("stream\n", imageAt) + 7;
  const qsizetype end = pdf.indexOf("endstream", begin);
  QByteArray zlib = pdf.mid(begin, end - begin);
  const int size = 40 * 30 * 3;
  zlib.prepend(char(size & 0xff)).prepend(char((size >> 8) & 0xff)).prepend(char(0)).prepend(char(0));
  const QByteArray rgb = qUncompress(zlib);
  ASSERT_EQ(rgb.size(), size);
  auto at = [&](int x, int y) {
    const auto* p = reinterpret_cast<const uchar*>(rgb.constData()) + (y * 40 + x) * 3;
    return qRgb(p[0], p[1], p[2]);
  };
  EXPECT_EQ(at(7, 9), qRgb(42, 72, 100));
  EXPECT_EQ(at(39, 0), qRgb(255, 255, 255));
  EXPECT_TRUE(near(at(30, 20), 255, 127, 127, 1)) << describe(at(30, 20));
  EXPECT_TRUE(pdfData(QImage()).isEmpty());
}

// Every row a different colour, so a row lost, repeated or moved shows; half-transparent rows
// near the top and the bottom must come out flattened on white. (Rows are one colour across:
// poppler smooths between columns even at one pixel per point.)
QImage rowCodedImage(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) row[x] = qRgb(y & 255, (y >> 8) & 255, 90);
  }
  for (int y : {5, height - 3}) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgba(64, 0, 0, 128));
  }
  return image;
}

// Where two images first differ, for a failure message.
std::string firstDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) {
    return core::format("sizes %dx%d and %dx%d", a.width(), a.height(), b.width(), b.height());
  }
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) {
        return core::format("(%d, %d): ", x, y) + describe(a.pixel(x, y)) + " and " + describe(b.pixel(x, y));
      }
    }
  }
  return "none";
}

// A page taller than 200 inches is beyond what readers take (MuPDF refuses a picture of more than
// 65 536 rows), so a tall image goes on pages of 14 400 points: both readers open every page and,
// one under another, the pages are the image, every row once. MuPDF draws the pixels exactly;
// poppler draws every picture (also a page of one picture of the pixel size) a fraction of a row
// lower and blends neighbouring rows, so each of its rows must lie between two neighbours.
TEST(Encoders, PdfOfATallImageIsPagesThatReadersOpenHoldingEveryRowOnce) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QImage image = rowCodedImage(40, 30000);
  const QString pdf = dir.filePath("tall.pdf");
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(pdfData(image));
  file.close();

  const auto sizes = support::pdfPageSizes(pdf);
  ASSERT_TRUE(sizes.has_value()) << "pdfinfo cannot read the file";
  EXPECT_EQ(*sizes, (std::vector<QSizeF>{{40, 14400}, {40, 14400}, {40, 1200}}));
  const QImage expected = flattenOnWhite(image).convertToFormat(QImage::Format_RGB32);
  for (auto reader : {support::PdfReader::mupdf, support::PdfReader::poppler}) {
    const char* name = support::pdfReaderName(reader);
    QString error;
    const auto pages = support::renderPdfPages(reader, pdf, &error);
    ASSERT_TRUE(pages.has_value()) << name << ": " << error.toStdString();
    ASSERT_EQ(pages->size(), 3u) << name;
    const QImage stacked = support::stackedPages(*pages);
    ASSERT_EQ(stacked.size(), expected.size()) << name;
    if (reader == support::PdfReader::mupdf) {
      EXPECT_TRUE(stacked == expected) << name << ": " << firstDifference(stacked, expected);
      continue;
    }
    // Each of poppler's rows lies between the image's row there and the one above.
    int misplaced = 0;
    for (int y = 0; y < stacked.height(); ++y) {
      const QRgb shown = stacked.pixel(20, y);
      const QRgb here = expected.pixel(20, y);
      const QRgb above = expected.pixel(20, std::max(0, y - 1));
      auto between = [](int v, int a, int b) { return v >= std::min(a, b) && v <= std::max(a, b); };
      if (!between(qRed(shown), qRed(here), qRed(above)) || !between(qGreen(shown), qGreen(here), qGreen(above)) ||
          !between(qBlue(shown), qBlue(here), qBlue(above))) {
        ++misplaced;
      }
    }
    EXPECT_EQ(misplaced, 0) << name;
  }

  // An image wider than a page may be is scaled to the page's width, on one page while it fits.
  const QString wide = dir.filePath("wide.pdf");
  QFile wideFile(wide);
  ASSERT_TRUE(wideFile.open(QIODevice::WriteOnly));
  wideFile.write(pdfData(test::filledImage(28800, 20)));
  wideFile.close();
  EXPECT_EQ(support::pdfPageSizes(wide), (std::vector<QSizeF>{{14400, 10}}));
}

TEST(ProposedFileName, RollagramAndTheUnixSeconds) {
  EXPECT_EQ(proposedFileName(1700000000), "rollagram_1700000000");
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  const qint64 stamp = proposedFileName().mid(QString("rollagram_").size()).toLongLong();
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, QDateTime::currentSecsSinceEpoch());
}

TEST(FormatForFileName, TheTypedExtensionWinsOverTheChosenFilter) {
  using core::ImageFormat;
  const struct {
    const char* path;
    ImageFormat chosen;
    ImageFormat written;
  } cases[] = {
      {"/tmp/shot.jpg", ImageFormat::png, ImageFormat::jpeg},  {"/tmp/shot.JPEG", ImageFormat::png, ImageFormat::jpeg},
      {"/tmp/shot.pdf", ImageFormat::jpeg, ImageFormat::pdf},  {"/tmp/shot.PNG", ImageFormat::pdf, ImageFormat::png},
      {"/tmp/shot", ImageFormat::jpeg, ImageFormat::jpeg},     {"/tmp/shot.tiff", ImageFormat::pdf, ImageFormat::pdf},
      {"/tmp/a.jpg/shot", ImageFormat::png, ImageFormat::png},  // a folder's name says nothing
  };
  for (const auto& c : cases) EXPECT_EQ(formatForFileName(c.path, c.chosen), c.written) << c.path;
}

TEST(FormatTitles, IndexOrderOfTheSavePopUp) {
  EXPECT_EQ(formatTitle(ImageFormat::png), "PNG");
  EXPECT_EQ(formatTitle(ImageFormat::jpeg), "JPG");
  EXPECT_EQ(formatTitle(ImageFormat::pdf), "PDF");
}

class WriteImageFile : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return dir.filePath(name); }
  QTemporaryDir dir;
  core::Log::Capture log;
};

TEST_F(WriteImageFile, EachFormatWritesItsFileAndLogsAsSaved) {
  ASSERT_TRUE(dir.isValid());
  const QImage image = sampleImage();
  const QString png = path("a.png");
  const QString jpg = path("b.jpg");
  const QString pdf = path("c.pdf");
  ASSERT_TRUE(writeImageFile(image, png, ImageFormat::png));
  ASSERT_TRUE(writeImageFile(image, jpg, ImageFormat::jpeg));
  ASSERT_TRUE(writeImageFile(image, pdf, ImageFormat::pdf));

  const QImage backPng(png);
  EXPECT_EQ(backPng.pixel(7, 9), qRgb(42, 72, 100));
  EXPECT_EQ(QImageReader(jpg).imageFormat(), QImage::Format_RGB32);
  QFile pdfFile(pdf);
  ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
  EXPECT_TRUE(pdfFile.readAll().startsWith("%PDF"));
  EXPECT_EQ(log.texts(),
            (std::vector<std::string>{
                core::format("[rollagram] saved: %s (%d bytes)", qPrintable(png), int(QFile(png).size())),
                core::format("[rollagram] saved JPEG: %s (%d bytes)", qPrintable(jpg), int(QFile(jpg).size())),
            }));
  // Nothing but the three files is left in the folder.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(WriteImageFile, ReplacingAFileLeavesOnlyTheNewOne) {
  const QString png = path("shot.png");
  ASSERT_TRUE(writeImageFile(sampleImage(), png, ImageFormat::png));
  ASSERT_TRUE(writeImageFile(sampleImage().scaled(10, 10), png, ImageFormat::png));
  EXPECT_EQ(QImage(png).size(), QSize(10, 10));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(WriteImageFile, UnwritablePlaceIsLoggedAndWritesNothing) {
  // A folder path whose parent is a regular file cannot hold a file, whoever runs the test.
  QFile blocker(path("not-a-folder"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  for (auto format : {ImageFormat::png, ImageFormat::jpeg, ImageFormat::pdf}) {
    EXPECT_FALSE(writeImageFile(sampleImage(), path("not-a-folder/x.out"), format));
  }
  ASSERT_EQ(log.texts().size(), 3u);  // every failed save is in the log, the PDF's included
  EXPECT_TRUE(log.containsPrefix("[rollagram] save error: "));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Root writes into read-only folders: run as root, the test saves as uid 65534 (the effective
// user only, so root is taken back after).
class AsNobody {
 public:
  AsNobody() : active_(geteuid() == 0) {
    if (active_) active_ = setegid(65534) == 0 && seteuid(65534) == 0;
  }
  ~AsNobody() {
    if (geteuid() != 0 && seteuid(0) == 0) setegid(0);
  }
  AsNobody(const AsNobody&) = delete;
  AsNobody& operator=(const AsNobody&) = delete;
  bool failed() const { return geteuid() == 0; }

 private:
  bool active_;
};

TEST_F(WriteImageFile, FailedWriteInAReadOnlyFolderKeepsTheOldFile) {
  const bool root = geteuid() == 0;
  const QString folder = path("locked");
  ASSERT_TRUE(QDir().mkdir(folder));
  const QString png = folder + "/old.png";
  ASSERT_TRUE(writeImageFile(sampleImage(), png, ImageFormat::png));
  const QByteArray before = [&] {
    QFile f(png);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
  if (root) {
    // The folder is the other user's, reachable through ours.
    ASSERT_EQ(chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
  }
  log.clear();
  bool pngWritten = true;
  bool pdfWritten = true;
  {
    const AsNobody nobody;
    ASSERT_FALSE(root && nobody.failed()) << "cannot act as uid 65534";
    pngWritten = writeImageFile(sampleImage().scaled(5, 5), png, ImageFormat::png);
    pdfWritten = writeImageFile(sampleImage().scaled(5, 5), png, ImageFormat::pdf);
  }
  EXPECT_FALSE(pngWritten);
  EXPECT_FALSE(pdfWritten);
  QFile after(png);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), before);
  EXPECT_TRUE(log.containsPrefix("[rollagram] save error: "));
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A disk that fills up while the file is written (a file-size limit stands in for the full disk,
// which root could not be kept from writing otherwise): nothing partial is left, an earlier file
// survives, and the failure is in the log.
TEST_F(WriteImageFile, FullDiskLeavesNoPartialFileAndKeepsTheOldOne) {
  const QString png = path("kept.png");
  ASSERT_TRUE(writeImageFile(sampleImage(), png, ImageFormat::png));
  QFile old(png);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  const QByteArray before = old.readAll();
  old.close();
  // Noise does not compress: a megabyte or more in every format.
  QImage noise(1024, 1024, QImage::Format_ARGB32_Premultiplied);
  quint32 seed = 12345;
  for (int y = 0; y < noise.height(); ++y) {
    auto* row = reinterpret_cast<quint32*>(noise.scanLine(y));
    for (int x = 0; x < noise.width(); ++x) row[x] = (seed = seed * 1664525u + 1013904223u) | 0xff000000u;
  }

  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = saved;
  limit.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  log.clear();
  const bool pngWritten = writeImageFile(noise, png, ImageFormat::png);
  const bool jpegWritten = writeImageFile(noise, path("new.jpg"), ImageFormat::jpeg);
  const bool pdfWritten = writeImageFile(noise, path("new.pdf"), ImageFormat::pdf);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(pngWritten);
  EXPECT_FALSE(jpegWritten);
  EXPECT_FALSE(pdfWritten);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), before);
  EXPECT_FALSE(QFile::exists(path("new.jpg")));
  EXPECT_FALSE(QFile::exists(path("new.pdf")));
  // No temporary leftovers beside them.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.png"});
  EXPECT_TRUE(log.containsPrefix("[rollagram] save error: "));
}

// A save into a shared folder (sticky, writable by all) where another user planted a link named
// like the file: the link is not followed, in every format. Links are made another user's with
// lchown, so this needs root.
TEST_F(WriteImageFile, AnotherUsersLinkAtThePathIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "making a link another user's needs root";
  const QString shared = path("shared");
  ASSERT_TRUE(QDir().mkpath(shared));
  ASSERT_EQ(chmod(QFile::encodeName(shared).constData(), 01777), 0);
  const QString victim = path("victim.txt");
  {
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("precious");
  }
  const QString link = shared + "/shot.png";
  ASSERT_TRUE(QFile::link(victim, link));
  ASSERT_EQ(lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
  for (auto format : {ImageFormat::png, ImageFormat::jpeg, ImageFormat::pdf}) {
    SCOPED_TRACE(static_cast<int>(format));
    log.clear();
    QString problem;
    EXPECT_FALSE(writeImageFile(sampleImage(), link, format, &problem));
    EXPECT_TRUE(problem.contains("link owned by another user")) << problem.toStdString();
    EXPECT_TRUE(log.containsPrefix("[rollagram] save error: "));
  }
  QFile file(victim);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "precious");
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{"shot.png"});
}

TEST_F(WriteImageFile, JpegRefusesASideLongerThanItsLimitWithOneLineThatSaysWhatToDo) {
  const struct {
    QSize size;
    bool written;
  } cases[] = {{{70000, 1}, false}, {{1, 70000}, false}, {{65500, 2}, true}, {{2, 65500}, true}};
  for (const auto& c : cases) {
    const QString file = path(QStringLiteral("%1x%2.jpg").arg(c.size.width()).arg(c.size.height()));
    QString problem;
    log.clear();
    EXPECT_EQ(writeImageFile(test::filledImage(c.size.width(), c.size.height()), file, ImageFormat::jpeg, &problem),
              c.written);
    EXPECT_EQ(QFile::exists(file), c.written);
    if (c.written) {
      EXPECT_EQ(QImageReader(file).size(), c.size);
      continue;
    }
    const QString expected = QStringLiteral(
                                 "JPEG holds at most 65 500 pixels on a side and this image is %1 × %2: save it as "
                                 "PNG or PDF.")
                                 .arg(c.size.width())
                                 .arg(c.size.height());
    EXPECT_EQ(problem, expected);
    EXPECT_EQ(log.texts(), std::vector<std::string>{"[rollagram] save error: " + expected.toStdString()});
    EXPECT_TRUE(jpegData(test::filledImage(c.size.width(), c.size.height()), jpegQuality).isEmpty());
  }
}

TEST(DragOut, CarriesPngDataAndATemporaryPngFile) {
  QTemporaryDir dir;
  const auto mime = dragMimeData(sampleImage(), dir.path());
  ASSERT_NE(mime, nullptr);
  EXPECT_TRUE(mime->hasFormat("image/png"));
  ASSERT_EQ(mime->urls().size(), 1);
  const QString file = mime->urls().first().toLocalFile();
  EXPECT_TRUE(file.startsWith(dir.path() + "/rollagram_"));
  EXPECT_TRUE(file.endsWith(".png"));
  EXPECT_EQ(QImage(file).pixel(39, 0), qRgb(255, 255, 255));
  EXPECT_EQ(dragMimeData(QImage(), dir.path()), nullptr);
}

TEST(Clipboard, HoldsOnlyPngDataWithTransparencyWhite) {
  core::Log::Capture log;
  QClipboard* clipboard = QGuiApplication::clipboard();
  ASSERT_TRUE(copyImageToClipboard(sampleImage(), clipboard));
  const QMimeData* mime = clipboard->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->formats(), QStringList{"image/png"});
  const QImage back = decode(mime->data("image/png"), "png");
  EXPECT_EQ(back.size(), QSize(40, 30));
  EXPECT_EQ(back.pixel(39, 0), qRgb(255, 255, 255));
  EXPECT_TRUE(log.contains("[rollagram] clipboard: 40x30"));

  EXPECT_FALSE(copyImageToClipboard(QImage(), clipboard));
  EXPECT_TRUE(log.contains("[rollagram] clipboard: failed to create PNG"));
}

}  // namespace
}  // namespace rollagram::editor
