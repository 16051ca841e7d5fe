#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "core/log.h"
#include "core/settings.h"
#include "frame_pairs.h"
#include "stitch/coordinate_stitcher.h"
#include "stitch/stitch_steps.h"
#include "support/document_fixture.h"

namespace rollagram::stitch {
namespace {

using core::Log;

CapturedFrame frameAt(const QImage& image, double scrollY, double timestamp) {
  CapturedFrame frame;
  frame.image = image;
  frame.scrollY = scrollY;
  frame.timestamp = timestamp;
  return frame;
}

QRgb colourOf(int k) { return qRgb((k * 37) % 256, 255 - (k * 11) % 256, (k * 101) % 256); }

// Frames of distinct flat colours at the given scroll positions (scale 1), with a premeasured
// table that says each moved by the difference of positions.
struct FlatCapture {
  std::vector<CapturedFrame> frames;
  DeltaCache premeasured;
};

FlatCapture flatCapture(const std::vector<double>& positions, int width, int height) {
  FlatCapture capture;
  for (size_t k = 0; k < positions.size(); ++k) {
    capture.frames.push_back(frameAt(testing::solid(width, height, colourOf(int(k))), positions[k], 10.0 + k));
    if (k > 0) capture.premeasured[10.0 + k] = {positions[k] - positions[k - 1], 0.5, 10.0 + k - 1};
  }
  return capture;
}

bool hasLine(const Log::Capture& capture, const std::string& line) {
  const auto lines = capture.texts();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string allLines(const Log::Capture& capture) {
  std::string all;
  for (const auto& line : capture.texts()) all += line + "\n";
  return all;
}

TEST(CoordinateStitcherTest, NoFramesOrOneFrame) {
  const CoordinateStitcher stitcher;
  EXPECT_TRUE(stitcher.stitch({}, 500, {}, 1.0).isNull());
  const QImage image = testing::solid(10, 10, qRgb(1, 2, 3));
  EXPECT_EQ(stitcher.stitch({frameAt(image, 0, 1)}, 500, {}, 1.0).cacheKey(), image.cacheKey());
}

TEST(CoordinateStitcherTest, Compression) {
  const struct {
    std::vector<double> positions;
    std::vector<double> kept;
    const char* line;
  } cases[] = {
      {{0, 1.5}, {0}, "[rollagram] compress: 2 → 1 → 1"},
      {{0, 40, 90}, {0, 90}, "[rollagram] compress: 3 → 3 → 2"},
      // 2.0 apart is still a duplicate; 50 apart is far enough.
      {{0, 2.0, 100, 101.9, 150}, {0, 100, 150}, "[rollagram] compress: 5 → 3 → 3"},
      // Duplicates of any kept frame, not only the last one, are dropped.
      {{0, 300, 1, 299}, {0, 300}, "[rollagram] compress: 4 → 2 → 2"},
  };
  for (const auto& c : cases) {
    Log::Capture capture;
    const auto kept = steps::compressFrames(flatCapture(c.positions, 4, 4).frames, StitchingConfig());
    std::vector<double> keptPositions;
    for (const auto& frame : kept) keptPositions.push_back(frame.scrollY);
    EXPECT_EQ(keptPositions, c.kept) << c.line;
    EXPECT_TRUE(hasLine(capture, c.line)) << allLines(capture);
  }
}

TEST(CoordinateStitcherTest, FramesWithinTheDuplicateDistanceGiveTheFirstImage) {
  const FlatCapture capture = flatCapture({0, 1.5}, 20, 20);
  EXPECT_EQ(CoordinateStitcher().stitch(capture.frames, 20, {}, 1.0).cacheKey(), capture.frames[0].image.cacheKey());
}

TEST(CoordinateStitcherTest, Overlaps) {
  const struct {
    double delta;
    int frameH;
    int overlap;
  } cases[] = {
      {300, 1000, 700}, {0, 1000, 920},  {80.9, 1000, 920}, {949, 1000, 51},
      {950, 1000, 50},  {990, 1000, 50}, {5000, 1000, 50},  {300.7, 500, 200},
  };
  for (const auto& c : cases) {
    const std::vector<MeasuredFrame> measured{{QImage(), 100}, {QImage(), 100 + c.delta}};
    EXPECT_EQ(steps::overlaps(measured, c.frameH, StitchingConfig()), std::vector<int>{c.overlap})
        << c.delta << " " << c.frameH;
  }
}

// Three frames 1000 rows tall, each 300 rows further down: frame 0 on top, frame 2 at the bottom.
TEST(CoordinateStitcherTest, LayoutAndDrawing) {
  const FlatCapture capture = flatCapture({0, 300, 600}, 40, 1000);
  for (const int viewport : {0, 1000}) {
    Log::Capture log;
    const QImage result = CoordinateStitcher().stitch(capture.frames, viewport, capture.premeasured, 1.0);
    ASSERT_EQ(result.size(), QSize(40, 1600));
    for (const char* line :
         {"[rollagram] stitch: 3 raw frames, scale=1.00, premeasured=2", "[rollagram] canvas: 40x1600, frames=3",
          "[rollagram] measure[1]: sad=300.0 conf=0.50 accum=300.0", "[rollagram] draw[2] y=0 cut=0 offset=600.0",
          "[rollagram] draw[1] y=300 cut=300 offset=300.0", "[rollagram] draw[0] y=600 cut=600 offset=0.0",
          "[rollagram] done: 40x1600"})
      EXPECT_TRUE(hasLine(log, line)) << line << "\n" << allLines(log);
    EXPECT_EQ(result.pixel(5, 0), colourOf(0));
    EXPECT_EQ(result.pixel(5, 999), colourOf(0));
    EXPECT_EQ(result.pixel(5, 1000), colourOf(1));
    EXPECT_EQ(result.pixel(5, 1299), colourOf(1));
    EXPECT_EQ(result.pixel(5, 1300), colourOf(2));
    EXPECT_EQ(result.pixel(5, 1599), colourOf(2));
  }
}

TEST(CoordinateStitcherTest, ShortViewportCutsTheFirstFrame) {
  // frameH 500 for 1000-row images: overlaps 200, canvas 1100; frame 0 starts above the canvas.
  const FlatCapture capture = flatCapture({0, 300, 600}, 8, 1000);
  const QImage result = CoordinateStitcher().stitch(capture.frames, 250, capture.premeasured, 2.0);
  ASSERT_EQ(result.size(), QSize(8, 1100));
  EXPECT_EQ(result.pixel(0, 0), colourOf(0));
  EXPECT_EQ(result.pixel(0, 1099), colourOf(2));
}

TEST(CoordinateStitcherTest, TallLayoutIsCutToTheMaximumCanvas) {
  // 67 frames 900 rows apart: 60 400 rows of layout on a 50 000-row canvas.
  std::vector<double> positions;
  for (int k = 0; k < 67; ++k) positions.push_back(900.0 * k);
  const FlatCapture capture = flatCapture(positions, 2, 1000);
  Log::Capture log;
  const QImage result = CoordinateStitcher().stitch(capture.frames, 0, capture.premeasured, 1.0);
  ASSERT_EQ(result.size(), QSize(2, 50000));
  EXPECT_TRUE(hasLine(log, "[rollagram] canvas: 2x50000, frames=67"));
  EXPECT_EQ(result.pixel(0, 49999), colourOf(66));
  EXPECT_EQ(result.pixel(0, 0), colourOf(11));  // frames 0 … 10 lie wholly above the canvas
}

TEST(CoordinateStitcherTest, TrackedStepsBeyondAnyCanvasStillGiveACappedImage) {
  // Frames of different sizes cannot be compared, so the tracked steps are used; steps near the
  // largest double would add up to infinity.
  const std::vector<CapturedFrame> frames{
      frameAt(testing::solid(4, 100, colourOf(0)), 0, 1), frameAt(testing::solid(4, 90, colourOf(1)), 1e308, 2),
      frameAt(testing::solid(4, 100, colourOf(2)), -6e307, 3), frameAt(testing::solid(4, 100, colourOf(3)), 9e307, 4)};
  Log::Capture log;
  const QImage result = CoordinateStitcher().stitch(frames, 0, {}, 1.0);
  ASSERT_FALSE(result.isNull());
  EXPECT_EQ(result.width(), 4);
  EXPECT_LE(result.height(), 50000);
  EXPECT_EQ(result.pixel(0, result.height() - 1), colourOf(3));
}

TEST(CoordinateStitcherTest, SmallMovesDropTheFrameButKeepItsMovement) {
  FlatCapture capture = flatCapture({0, 100, 400}, 8, 600);
  capture.premeasured[11.0].d = 79;
  capture.premeasured[12.0].d = 300;
  Log::Capture log;
  const QImage result = CoordinateStitcher().stitch(capture.frames, 0, capture.premeasured, 1.0);
  EXPECT_TRUE(hasLine(log, "[rollagram] measure[1]: skipping duplicate (d=79.0)")) << allLines(log);
  EXPECT_TRUE(hasLine(log, "[rollagram] measure[2]: sad=300.0 conf=0.50 accum=379.0")) << allLines(log);
  EXPECT_EQ(result.height(), 600 + 379);
}

// Frames cut from a rendered document: a stitch must give back the document's rows exactly,
// whether the offsets come from the premeasured table or are measured here.
TEST(CoordinateStitcherTest, DocumentRowsComeBackExactly) {
  support::DocumentOptions options;
  options.widthPoints = 500;
  options.minHeightPoints = 2000;
  options.seed = 11;
  const support::Document doc = support::Document::render(options);
  const std::vector<int> offsets{0, 250, 520, 800};
  std::vector<CapturedFrame> frames;
  DeltaCache premeasured;
  for (size_t k = 0; k < offsets.size(); ++k) {
    frames.push_back(frameAt(doc.frame(480, offsets[k]), offsets[k] * 0.5, 100.0 + k));
    if (k > 0) premeasured[100.0 + k] = {double(offsets[k] - offsets[k - 1]), 0.1, 100.0 + k - 1};
  }
  const QImage expected = doc.expectedStitch(480, offsets).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Positions are in points at scale 2: the predictions are the true offsets.
  EXPECT_EQ(CoordinateStitcher().stitch(frames, 240, premeasured, 2.0), expected);
  EXPECT_EQ(CoordinateStitcher().stitch(frames, 240, {}, 2.0), expected);
}

TEST(CoordinateStitcherTest, PremeasuredEntriesNeedTheExactEarlierTimestamp) {
  const testing::FramePair pair = testing::documentPair(400, 300, 1.0, 150, 150, 12);
  const std::vector<CapturedFrame> frames{frameAt(pair.earlier, 0, 5.0), frameAt(pair.later, 150, 5.2)};
  const struct {
    double prevTimestamp;
    const char* line;
  } cases[] = {
      {5.0, "[rollagram] measure[1]: sad=123.0 conf=0.25 accum=123.0"},
      {std::nextafter(5.0, 6.0), "[rollagram] measure[1]: sad=150.0 conf=0.00 accum=150.0"},
      {std::nextafter(5.0, 4.0), "[rollagram] measure[1]: sad=150.0 conf=0.00 accum=150.0"},
  };
  for (const auto& c : cases) {
    const DeltaCache premeasured{{5.2, {123, 0.25, c.prevTimestamp}}};
    Log::Capture log;
    steps::measureFrames(frames, premeasured, 1.0);
    EXPECT_TRUE(hasLine(log, c.line)) << allLines(log);
  }
}

TEST(CoordinateStitcherTest, StickyHeaderIgnoresPremeasuredOffsets) {
  support::DocumentOptions options;
  options.widthPoints = 480;
  options.minHeightPoints = 1500;
  options.headerPoints = 60;
  options.seed = 13;
  const support::Document doc = support::Document::render(options);
  const std::vector<CapturedFrame> frames{frameAt(doc.frame(480, 0), 0, 1.0), frameAt(doc.frame(480, 200), 200, 2.0)};
  const DeltaCache premeasured{{2.0, {333, 0.1, 1.0}}};
  Log::Capture log;
  const auto measured = steps::measureFrames(frames, premeasured, 1.0);
  EXPECT_TRUE(hasLine(log, "[rollagram] sticky detected: top 60px identical across frames")) << allLines(log);
  ASSERT_EQ(measured.size(), 2u);
  EXPECT_EQ(measured[1].measuredOffset, 200);
}

TEST(CoordinateStitcherTest, ParallelMeasurementMatchesSerial) {
  support::DocumentOptions options;
  options.widthPoints = 400;
  options.minHeightPoints = 3000;
  options.seed = 14;
  const support::Document doc = support::Document::render(options);
  std::vector<CapturedFrame> frames;
  for (int k = 0; k < 8; ++k) frames.push_back(frameAt(doc.frame(400, k * 230), k * 230.0, double(k)));
  const auto serial = steps::measureFrames(frames, {}, 1.0, 1);
  const auto parallel = steps::measureFrames(frames, {}, 1.0, 4);
  ASSERT_EQ(serial.size(), parallel.size());
  for (size_t k = 0; k < serial.size(); ++k) {
    EXPECT_EQ(parallel[k].measuredOffset, serial[k].measuredOffset);
  }
}

// Rows e … e + band of the upper frame against the rows of the lower frame drawn at the same
// canvas height; the cut moves up by the index of the first best-matching row.
TEST(CoordinateStitcherTest, RefinedCut) {
  const int W = 16, H = 100;
  auto rowsImage = [&](auto colourOfRow) {
    QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < H; ++y) {
      auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < W; ++x) row[x] = colourOfRow(y);
    }
    return image;
  };
  // overlap 60 → band 24; d = 40; upper rows 75 … 99 against lower rows 35 … 59.
  const QImage upper = rowsImage([](int y) { return qRgb(y, 0, 0); });
  const QImage lowerMatchAt7 = rowsImage([](int y) { return y == 42 ? qRgb(82, 0, 0) : qRgb(200, 200, 200); });
  const QImage lowerNearestAt24 = rowsImage([](int) { return qRgb(99, 0, 0); });
  const QImage lowerAllEqual = rowsImage([](int y) { return qRgb(y + 44, 0, 0); });
  const struct {
    const char* name;
    const QImage& lower;
    std::int64_t upperY, lowerY;
    int overlap;
    std::int64_t cut;
  } cases[] = {
      {"exact match at band row 7", lowerMatchAt7, 40, 0, 60, 47},
      {"closest row last", lowerNearestAt24, 40, 0, 60, 64},
      {"ties keep the first row", lowerAllEqual, 40, 0, 60, 40},
      {"band of zero rows", lowerMatchAt7, 40, 0, 1, 40},
      {"lower frame above the upper", lowerMatchAt7, 0, 40, 60, 0},
      {"rows above the lower frame", lowerMatchAt7, 90, 0, 60, 90},
  };
  for (const auto& c : cases)
    EXPECT_EQ(steps::refinedCut(upper, c.lower, c.upperY, c.lowerY, c.overlap, H, W), c.cut) << c.name;
}

class DebugOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = std::make_shared<core::Settings>(dir_.filePath("test.conf"));
    core::Settings::setShared(settings_);
  }
  void TearDown() override {
    core::Settings::setShared(nullptr);
    qunsetenv("ROLLAGRAM_STITCH_DEBUG");
  }
  QTemporaryDir dir_;
  std::shared_ptr<core::Settings> settings_;
};

TEST_F(DebugOverlayTest, Switch) {
  const struct {
    const char* env;  // nullptr: unset
    bool setting;
    bool on;
  } cases[] = {
      {nullptr, false, false}, {nullptr, true, true}, {"1", false, true},
      {"true", false, false},  {"true", true, true},  {"0", true, true},
  };
  for (const auto& c : cases) {
    if (c.env)
      qputenv("ROLLAGRAM_STITCH_DEBUG", c.env);
    else
      qunsetenv("ROLLAGRAM_STITCH_DEBUG");
    settings_->setBool(core::SettingsKey::stitchDebug, c.setting);
    EXPECT_EQ(steps::debugOverlayEnabled(), c.on) << (c.env ? c.env : "unset") << " " << c.setting;
  }
}

TEST_F(DebugOverlayTest, MarksEachCut) {
  const FlatCapture capture = flatCapture({0, 300, 600}, 200, 1000);
  qputenv("ROLLAGRAM_STITCH_DEBUG", "1");
  const QImage marked = CoordinateStitcher().stitch(capture.frames, 0, capture.premeasured, 1.0);
  qunsetenv("ROLLAGRAM_STITCH_DEBUG");
  const QImage plain = CoordinateStitcher().stitch(capture.frames, 0, capture.premeasured, 1.0);
  ASSERT_EQ(marked.size(), plain.size());
  // The cut of frame 0 at canvas y 600 is row 1000 from the top; the first dash starts at x 0.
  for (const int row : {999, 1000}) {
    const QColor dash = marked.pixelColor(3, row);
    EXPECT_GT(dash.red(), dash.green() + 60) << row;
  }
  EXPECT_EQ(marked.pixel(3, 1010), plain.pixel(3, 1010));
  // Text sits just above the line, starting at x 10.
  int changed = 0;
  for (int y = 980; y < 997; ++y)
    for (int x = 10; x < 120; ++x) changed += marked.pixel(x, y) != plain.pixel(x, y);
  EXPECT_GT(changed, 30);
}

}  // namespace
}  // namespace rollagram::stitch
