#include "gif/gif_encoder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <cstdlib>
#include <numeric>

#include "gif/exclusive_file.h"
#include "gif/gif_mime_data.h"
#include "gif/gif_reader.h"
#include "gif/indexed_frames.h"
#include "gif/temp_dir_env.h"

namespace rollagram::gif {
namespace {

using testing::readGIF;
using testing::TempDirEnv;

// Flat blocks of eight colours and a grey ramp, with a small square that moves by `step`.
QImage colourFixture(int width, int height, int step) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  const QColor colours[] = {Qt::white,           QColor(30, 30, 30),  QColor(220, 40, 40), QColor(40, 170, 60),
                            QColor(40, 90, 220), QColor(250, 200, 0), QColor(120, 0, 140), QColor(0, 200, 200)};
  QPainter painter(&image);
  for (int i = 0; i < 8; ++i) painter.fillRect(QRect(i * width / 8, 0, width / 8 + 1, height / 2), colours[i]);
  for (int x = 0; x < width; ++x)
    painter.fillRect(QRect(x, height / 2, 1, height / 4), QColor::fromRgb(qGray(x, x, x)));
  painter.fillRect(QRect(0, height * 3 / 4, width, height - height * 3 / 4), QColor(245, 245, 245));
  painter.fillRect(QRect(4 + step * 3, height * 3 / 4 + 2, 10, 6), QColor(20, 20, 20));
  return image;
}

std::vector<QImage> moving(int count, int width = 96, int height = 48) {
  std::vector<QImage> frames;
  for (int i = 0; i < count; ++i) frames.push_back(colourFixture(width, height, i));
  return frames;
}

// Largest channel difference between two same-sized images, over `area`.
int maxDifference(const QImage& a, const QImage& b, QRect area) {
  int worst = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      worst = std::max(
          {worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
    }
  }
  return worst;
}

double meanDifference(const QImage& a, const QImage& b, QRect area) {
  double sum = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  }
  return sum / (3.0 * area.width() * area.height());
}

TEST(FramePlan, RoundsTheRunningTimeAndNeverWritesADelayViewersStretch) {
  const double t = 1.0 / 15;
  struct Case {
    const char* name;
    std::vector<double> durations;
    std::vector<std::size_t> frames;
    std::vector<int> delays;
  };
  const Case cases[] = {
      {"even 1/15 s", {t, t, t, t, t, t}, {0, 1, 2, 3, 4, 5}, {7, 6, 7, 7, 6, 7}},
      {"even 25 ms", {0.025, 0.025, 0.025, 0.025}, {0, 1, 2, 3}, {3, 2, 3, 2}},
      {"as they came", {0.4, 0.07, 1.2, 0.066, 2.5}, {0, 1, 2, 3, 4}, {40, 7, 120, 7, 250}},
      // Frames 1 and 2 arrived 4 ms apart: frame 2 takes frame 1's place and time.
      {"a burst", {0.1, 0.004, 0.096, 0.1}, {0, 2, 3}, {10, 10, 10}},
      {"zero-length frames", {0.0, 0.0, 0.3}, {2}, {30}},
      // The picture the recording ended on is kept, if only for 2 cs.
      {"stopped as the last frame came", {0.2, 0.0}, {0, 1}, {20, 2}},
      {"one frame", {5.0}, {0}, {500}},
      {"none", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FramePlan plan = planFrames(c.durations);
    EXPECT_EQ(plan.frames, c.frames);
    EXPECT_EQ(plan.delays, c.delays);
  }
  const FramePlan second = planFrames(std::vector<double>(15, t));
  EXPECT_EQ(std::accumulate(second.delays.begin(), second.delays.end(), 0), 100);
  // 9 s of a mostly still screen: few frames, and the GIF still lasts 9 s.
  const FramePlan still = planFrames({3.0, t, t, 2.5, t, 3.3});
  EXPECT_EQ(std::accumulate(still.delays.begin(), still.delays.end(), 0), 900);
}

struct EncoderTest : ::testing::Test {
  TempDirEnv tmp;
};

TEST_F(EncoderTest, WritesLoopingGIF89aWithEveryFrameShownFully) {
  const std::vector<QImage> frames = moving(30);
  const auto path = encodeGIF(frames, 1.0 / 15);
  ASSERT_TRUE(path);
  const auto gif = readGIF(*path);
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->signature, QByteArray("GIF89a"));
  EXPECT_EQ(gif->screen, QSize(96, 48));
  EXPECT_EQ(gif->loopCount, 0);
  ASSERT_EQ(gif->shown.size(), 30u);
  EXPECT_EQ(gif->delays, planFrames(std::vector<double>(30, 1.0 / 15)).delays);
  // The first frame covers the canvas opaquely; later frames are drawn over it and never
  // cleared, so a see-through pixel shows the colour the frame itself has there.
  EXPECT_EQ(gif->rects[0], QRect(0, 0, 96, 48));
  EXPECT_EQ(gif->transparentIndexes[0], -1);
  for (std::size_t i = 0; i < 30; ++i) EXPECT_EQ(gif->disposals[i], 1) << i;
}

// Fewer than 256 colours (eight flat ones, 96 greys, the moving square) come back exactly.
TEST_F(EncoderTest, FramesWithFewColoursComeBackExactly) {
  for (PaletteMode mode : {PaletteMode::shared, PaletteMode::perFrame}) {
    const std::vector<QImage> frames = moving(12);
    const auto path = encodeGIF(frames, 1.0 / 15, std::nullopt, EncodeOptions{mode, true});
    ASSERT_TRUE(path);
    const auto gif = readGIF(*path);
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->shown.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(maxDifference(gif->shown[i], frames[i], QRect(0, 0, 96, 48)), 0)
          << "mode " << static_cast<int>(mode) << " frame " << i;
    }
  }
}

// Block averages of a decoded frame, as the eye sees a dithered picture.
double meanBlockDifference(const QImage& a, const QImage& b, int block) {
  double sum = 0;
  int blocks = 0;
  for (int y = 0; y + block <= a.height(); y += block) {
    for (int x = 0; x + block <= a.width(); x += block) {
      int da[3] = {0, 0, 0}, db[3] = {0, 0, 0};
      for (int v = y; v < y + block; ++v) {
        for (int u = x; u < x + block; ++u) {
          const QRgb p = a.pixel(u, v), q = b.pixel(u, v);
          da[0] += qRed(p), da[1] += qGreen(p), da[2] += qBlue(p);
          db[0] += qRed(q), db[1] += qGreen(q), db[2] += qBlue(q);
        }
      }
      for (int c = 0; c < 3; ++c) sum += std::abs(da[c] - db[c]) / double(block * block);
      ++blocks;
    }
  }
  return sum / (3.0 * blocks);
}

// A smooth two-axis gradient whose blue changes from frame to frame (about 17 000 colours per
// frame) must be quantised and dithered. Per frame: mean and largest pixel error in levels, and
// the mean error of 4×4 block averages (what the eye sees of a dithered area). One palette for
// all four frames has four times the colours to cover, so its bounds are looser (measured: mean
// 6.7, max 46, blocks 1.6 shared; 3.3, 21, 0.63 per frame).
TEST_F(EncoderTest, ManyColoursAreDitheredCloseToTheSource) {
  std::vector<QImage> frames;
  for (int f = 0; f < 4; ++f) {
    QImage image(160, 108, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 255 / 159, y * 255 / 107, 60 + f * 40));
    }
    frames.push_back(image);
  }
  struct Bound {
    PaletteMode mode;
    double mean;
    int max;
    double blocks;
  };
  for (const Bound& bound : {Bound{PaletteMode::shared, 8.0, 56, 2.0}, Bound{PaletteMode::perFrame, 4.0, 28, 1.0}}) {
    const auto gif = readGIF(*encodeGIF(frames, 1.0 / 15, std::nullopt, EncodeOptions{bound.mode, true}));
    ASSERT_TRUE(gif);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(bound.mode) << " frame " << i);
      const QRect all(0, 0, 160, 108);
      EXPECT_LE(meanDifference(gif->shown[i], frames[i], all), bound.mean);
      EXPECT_LE(maxDifference(gif->shown[i], frames[i], all), bound.max);
      EXPECT_LE(meanBlockDifference(gif->shown[i], frames[i], 4), bound.blocks);
    }
  }
}

// Frames are remapped on several threads, each with its own copy of the palette: the result must
// not depend on how many there are, and every frame must use the one palette (a palette refined
// per frame would cost a local colour table each). Straight alpha reads as composited on black,
// like premultiplied pixels.
TEST(IndexFrames, SameFramesWhateverTheThreadsAndOnePaletteForAll) {
  std::vector<QImage> frames;
  for (int f = 0; f < 7; ++f) {
    QImage image(120, 64, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgba(x * 2, y * 4, 30 * f, f == 3 ? 128 : 255));
    }
    frames.push_back(image);
  }
  std::optional<IndexedAnimation> reference;
  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    const auto animation = indexFrames(frames, Quantisation{PaletteMode::shared, 1.0f, 6, threads});
    ASSERT_TRUE(animation);
    for (const IndexedFrame& frame : animation->frames) EXPECT_EQ(frame.palette, animation->frames[0].palette);
    if (!reference) {
      reference = animation;
      continue;
    }
    for (std::size_t i = 0; i < frames.size(); ++i)
      EXPECT_EQ(animation->frames[i].indexes, reference->frames[i].indexes);
  }
  std::vector<QImage> premultiplied;
  for (const QImage& frame : frames)
    premultiplied.push_back(frame.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  const auto same = indexFrames(premultiplied, Quantisation{PaletteMode::shared, 1.0f, 6, 2});
  ASSERT_TRUE(same);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(same->frames[i].indexes, reference->frames[i].indexes) << i;
    EXPECT_EQ(same->frames[i].palette, reference->frames[i].palette) << i;
  }
}

// Storing only the changed rectangle, with unchanged pixels in it see-through, is a size
// optimisation: what a viewer shows is the same as with opaque full frames.
TEST_F(EncoderTest, ChangedAreaFramesShowTheSamePicturesAsFullFrames) {
  const std::vector<QImage> frames = moving(10);
  const auto cropped = readGIF(*encodeGIF(frames, 1.0 / 15, std::nullopt, EncodeOptions{PaletteMode::shared, true}));
  const auto full = readGIF(*encodeGIF(frames, 1.0 / 15, std::nullopt, EncodeOptions{PaletteMode::shared, false}));
  ASSERT_TRUE(cropped && full);
  ASSERT_EQ(cropped->shown.size(), full->shown.size());
  for (std::size_t i = 0; i < full->shown.size(); ++i) EXPECT_EQ(cropped->shown[i], full->shown[i]) << i;
  EXPECT_LT(cropped->rects[5].width() * cropped->rects[5].height(), 96 * 48 / 4);
  EXPECT_EQ(full->rects[5], QRect(0, 0, 96, 48));
  EXPECT_EQ(full->transparentIndexes[5], -1);
  EXPECT_NE(cropped->transparentIndexes[5], -1);
}

// A repeated picture is shown on, not stored again; a smaller frame sits at the top-left on black.
TEST_F(EncoderTest, RepeatedFramesAreShownOnAndOddSizedFramesSitTopLeft) {
  std::vector<QImage> frames = {colourFixture(96, 48, 0), colourFixture(96, 48, 0), colourFixture(40, 30, 1)};
  const auto gif = readGIF(*encodeGIF(frames, {0.5, 0.25, 0.25}));
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->screen, QSize(96, 48));
  ASSERT_EQ(gif->shown.size(), 2u);
  EXPECT_EQ(gif->delays, (std::vector<int>{75, 25}));
  EXPECT_LE(maxDifference(gif->shown[0], frames[0], QRect(0, 0, 96, 48)), 2);
  EXPECT_LE(maxDifference(gif->shown[1], frames[2], QRect(0, 0, 40, 24)), 2);
  EXPECT_EQ(gif->shown[1].pixel(60, 40), qRgb(0, 0, 0));
}

TEST_F(EncoderTest, NoFramesGiveNoneAndNoFile) {
  EXPECT_FALSE(encodeGIF({}, 1.0 / 15));
  EXPECT_FALSE(encodeGIF({}, 1.0 / 15, tmp.filePath("given.gif")));
  EXPECT_TRUE(tmp.entries().isEmpty()) << tmp.entries().join(", ").toStdString();
}

// The name is the Unix time, in a folder of its own that only the user can enter: the shared
// temporary folder itself is everybody's, and its predictable names can be taken by anyone.
TEST_F(EncoderTest, DefaultNameIsTheUnixTimeInAPrivateFolderReadableOnlyByTheUser) {
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  const auto path = encodeGIF(moving(2), 1.0 / 15);
  const qint64 after = QDateTime::currentSecsSinceEpoch();
  ASSERT_TRUE(path);
  const QFileInfo info(*path);
  const QFileInfo folder(info.absolutePath());
  EXPECT_EQ(folder.absolutePath(), QFileInfo(tmp.path()).absoluteFilePath());
  EXPECT_TRUE(folder.fileName().startsWith("rollagram-")) << folder.fileName().toStdString();
  const auto match = QRegularExpression("^rollagram-(\\d+)\\.gif$").match(info.fileName());
  ASSERT_TRUE(match.hasMatch()) << info.fileName().toStdString();
  EXPECT_GE(match.captured(1).toLongLong(), before);
  EXPECT_LE(match.captured(1).toLongLong(), after);
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(*path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::lstat(QFile::encodeName(folder.absoluteFilePath()).constData(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());
}

// Another user who plants every name a recording could take in the shared folder (symbolic links
// to our files, or plain files) neither blocks the recording nor gets anything written through
// them.
TEST_F(EncoderTest, NamesPlantedInTheSharedFolderNeitherBlockNorCatchARecording) {
  const QString victim = tmp.filePath("victim.txt");
  {
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("precious");
  }
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  QStringList planted;
  // The clock may tick during the test: plant this second's names and the next one's.
  for (qint64 n : {now, now + 1}) {
    planted << QStringLiteral("rollagram-%1.gif").arg(n);
    for (int i = 1; i < kMaxExclusiveAttempts; ++i) planted << QStringLiteral("rollagram-%1-%2.gif").arg(n).arg(i);
  }
  for (const QString& name : planted) ASSERT_TRUE(QFile::link(victim, tmp.filePath(name)));

  const auto first = encodeGIF(moving(2), 1.0 / 15);
  ASSERT_TRUE(first);
  const auto second = encodeGIF(moving(3), 1.0 / 15);
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *first);
  EXPECT_EQ(readGIF(*first)->shown.size(), 2u);
  EXPECT_EQ(readGIF(*second)->shown.size(), 3u);

  QFile file(victim);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("precious"));
  for (const QString& name : {planted.first(), planted.last()}) EXPECT_TRUE(QFileInfo(tmp.filePath(name)).isSymLink());
}

TEST(ExclusiveFile, NumbersTheNameUntilOneIsFree) {
  TempDirEnv tmp;
  QDir(tmp.path()).mkdir("a.gif");
  ASSERT_TRUE(QFile::link("/nonexistent/target", tmp.filePath("a-1.gif")));  // dangling link
  const auto file = createExclusiveFile(tmp.path(), "a", ".gif");
  ASSERT_TRUE(file);
  ::close(file->fd);
  EXPECT_EQ(QFileInfo(file->path).fileName(), "a-2.gif");
  EXPECT_FALSE(QFileInfo::exists("/nonexistent/target"));
  EXPECT_FALSE(createExclusiveFile(tmp.filePath("missing-dir"), "a", ".gif"));
}

TEST_F(EncoderTest, GivenLocationIsReplacedWholeAndNothingElseRemains) {
  const QString target = tmp.filePath("saved.gif");
  {
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old contents");
  }
  const auto path = encodeGIF(moving(4), 1.0 / 15, target);
  ASSERT_EQ(path, target);
  EXPECT_EQ(readGIF(target)->shown.size(), 4u);
  EXPECT_EQ(tmp.entries(), QStringList{"saved.gif"});
  EXPECT_FALSE(encodeGIF(moving(2), 1.0 / 15, tmp.filePath("no-such-dir/x.gif")));
}

// A write that fails half-way (here: the file size limit) reports none and leaves no partial
// file, whether the name was the default or a given location (whose old file survives).
TEST_F(EncoderTest, FailedWriteLeavesNoPartialFile) {
  const QString target = tmp.filePath("kept.gif");
  {
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old contents");
  }
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 2000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::vector<QImage> frames = moving(20, 320, 160);
  const auto defaultResult = encodeGIF(frames, 1.0 / 15);
  const auto givenResult = encodeGIF(frames, 1.0 / 15, target);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(defaultResult);
  EXPECT_FALSE(givenResult);
  EXPECT_EQ(tmp.entries(), QStringList{"kept.gif"});
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("old contents"));
}

TEST_F(EncoderTest, MimeDataCarriesTheFileBytesAsImageGif) {
  const auto path = encodeGIF(moving(3), 1.0 / 15);
  ASSERT_TRUE(path);
  QFile file(*path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const auto data = gifMimeData(*path);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->formats(), QStringList{"image/gif"});
  EXPECT_EQ(data->data("image/gif"), file.readAll());
  EXPECT_FALSE(gifMimeData(tmp.filePath("missing.gif")));
  EXPECT_FALSE(gifMimeData(tmp.path()));
}

}  // namespace
}  // namespace rollagram::gif
