#include "stitch/coordinate_stitcher.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "core/log.h"
#include "core/settings.h"
#include "frame_pairs.h"
#include "stitch/stitch_layout.h"
#include "stitch/thresholds.h"
#include "support/document_fixture.h"
#include "support/row_comparison.h"
#include "text_frames.h"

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

std::string allLines(const Log::Capture& capture) {
  std::string all;
  for (const auto& line : capture.texts()) all += line + "\n";
  return all;
}

// Frames cut at `offsets` from a tall image, tracked at the true positions (or all at 0).
std::vector<CapturedFrame> cut(const QImage& tall, int height, const std::vector<int>& offsets, bool positions = true) {
  std::vector<CapturedFrame> frames;
  for (size_t k = 0; k < offsets.size(); ++k)
    frames.push_back(frameAt(tall.copy(0, offsets[k], tall.width(), height), positions ? offsets[k] : 0, 10.0 + k));
  return frames;
}

// What a perfect join of frames cut from a tall image shows: rows from the highest frame's top to
// the lowest frame's bottom.
QImage span(const QImage& tall, int height, const std::vector<int>& offsets) {
  const int top = *std::min_element(offsets.begin(), offsets.end());
  const int bottom = *std::max_element(offsets.begin(), offsets.end()) + height;
  return tall.copy(0, top, tall.width(), bottom - top).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

const support::Document& document() {
  static const support::Document doc = [] {
    support::DocumentOptions options;
    options.widthPoints = 500;
    options.minHeightPoints = 3000;
    options.minTableRows = 3;
    options.maxTableRows = 5;
    options.minBlankPoints = 40;
    options.maxBlankPoints = 100;
    options.seed = 11;
    return support::Document::render(options);
  }();
  return doc;
}

TEST(CoordinateStitcherTest, NoFramesOrOneFrame) {
  const CoordinateStitcher stitcher;
  EXPECT_TRUE(stitcher.stitch({}, {}, 1.0).image.isNull());
  const QImage image = testing::solid(10, 10, qRgb(1, 2, 3));
  const StitchResult one = stitcher.stitch({frameAt(image, 0, 1)}, {}, 1.0);
  EXPECT_EQ(one.image.cacheKey(), image.cacheKey());
  EXPECT_EQ(one.inputFrameCount, 1);
}

// Frames cut from a rendered document give back the document's rows exactly, with or without
// tracked positions, with positions off by the factors wheel tracking gives, and with the offsets
// taken from the capture's table; on one worker thread or several.
TEST(CoordinateStitcherTest, DocumentRowsComeBackExactly) {
  const QImage& tall = document().content();
  const std::vector<int> offsets{0, 250, 520, 800, 1241, 1260, 1690};
  const QImage expected = span(tall, 480, offsets);
  for (double factor : {1.0, 0.0, 0.6, 1.6}) {
    std::vector<CapturedFrame> frames = cut(tall, 480, offsets);
    for (CapturedFrame& frame : frames) frame.scrollY *= factor / 2;  // points at scale 2
    Log::Capture quiet;
    for (unsigned threads : {1u, 4u}) {
      const StitchResult result = CoordinateStitcher().stitch(frames, {}, 2.0, threads);
      EXPECT_TRUE(support::rowsIdentical(result.image, expected)) << "×" << factor << " threads " << threads;
      EXPECT_TRUE(result.unverifiedJoins.empty());
      EXPECT_EQ(result.inputFrameCount, 7);
    }
  }
}

// A frame without pixels (a grab that failed) between two others is passed over; the others still
// join exactly.
TEST(CoordinateStitcherTest, AFrameWithoutPixelsIsPassedOver) {
  const QImage& tall = document().content();
  const std::vector<int> offsets{0, 250, 520};
  std::vector<CapturedFrame> frames = cut(tall, 480, offsets);
  for (std::size_t hole : {std::size_t(0), std::size_t(1)}) {
    std::vector<CapturedFrame> withHole = frames;
    withHole.insert(withHole.begin() + std::ptrdiff_t(hole + 1), frameAt(QImage(), 400, 5));
    Log::Capture quiet;
    const StitchResult result = CoordinateStitcher().stitch(withHole, {}, 2.0);
    EXPECT_TRUE(support::rowsIdentical(result.image, span(tall, 480, offsets))) << "hole after frame " << hole;
    EXPECT_EQ(result.inputFrameCount, 4);
  }
}

// The issue that started it: a terminal printing `seq 1 400`, two frames 300 rows apart, gave
// back the first frame alone.
TEST(CoordinateStitcherTest, SparseTextJoinsToItsFullHeight) {
  const QImage text = testing::renderText({testing::numberedLines(400), 640, 17, true});
  const std::vector<int> offsets{2000, 2300};
  Log::Capture quiet;
  const StitchResult result = CoordinateStitcher().stitch(cut(text, 400, offsets, false), {}, 1.0);
  EXPECT_EQ(result.image.height(), 700);
  EXPECT_TRUE(support::rowsIdentical(result.image, span(text, 400, offsets)));
}

// A viewer that scrolls 20 rows a wheel click: every step is far below the 80 rows a frame must
// add to be kept on its own, yet together they reach far down.
TEST(CoordinateStitcherTest, ShortStepsAddUp) {
  const QImage& tall = document().content();
  std::vector<int> offsets;
  for (int k = 0; k < 43; ++k) offsets.push_back(20 * k);
  for (bool positions : {true, false}) {
    Log::Capture log;
    const StitchResult result = CoordinateStitcher().stitch(cut(tall, 300, offsets, positions), {}, 1.0);
    EXPECT_EQ(result.image.height(), 300 + 42 * 20) << allLines(log);
    EXPECT_TRUE(support::rowsIdentical(result.image, span(tall, 300, offsets)));
    EXPECT_TRUE(log.contains("[rollagram] measure[2]: skipping duplicate (d=40.0)")) << allLines(log);
  }
}

// Scrolling back up: rows already captured are not repeated, rows above the first frame are added
// above it, and the view at the end is in the result. The jump from 900 to 500 shares no row with
// the frame before it, but does with the first frame.
TEST(CoordinateStitcherTest, ScrollingBackUpAddsTheRowsAboveOnce) {
  const QImage& tall = document().content();
  const std::vector<int> offsets{700, 1000, 1240, 900, 500, 380, 760};
  Log::Capture quiet;
  const StitchResult result = CoordinateStitcher().stitch(cut(tall, 400, offsets, false), {}, 1.0);
  EXPECT_TRUE(support::rowsIdentical(result.image, span(tall, 400, offsets)));
  EXPECT_TRUE(result.unverifiedJoins.empty());
}

// Frames that differ only where the user typed: nothing moved, so nothing is shown twice.
TEST(CoordinateStitcherTest, FramesThatDidNotMoveAreNotRepeated) {
  testing::TextPage terminal{testing::shortLogLines(30), 640, 17, true};
  const QImage before = testing::renderText(terminal).copy(0, 0, 640, 400);
  terminal.lines[20] = QStringLiteral("$ git status");
  const QImage typed = testing::renderText(terminal).copy(0, 0, 640, 400);
  Log::Capture log;
  const StitchResult result =
      CoordinateStitcher().stitch({frameAt(before, 0, 1), frameAt(typed, 190, 2), frameAt(before, 380, 3)}, {}, 1.0);
  EXPECT_EQ(result.image, before) << allLines(log);
  EXPECT_TRUE(result.unverifiedJoins.empty());
}

// Frames that share no rows, or only blank ones: each join is reported, marked by a band, and
// both frames are shown whole — nothing is lost and no overlap is guessed.
TEST(CoordinateStitcherTest, UnprovableJoinsAreMarkedAndLoseNothing) {
  const QImage& tall = document().content();
  QImage blankStretch = tall.copy();
  QPainter(&blankStretch).fillRect(0, 900, blankStretch.width(), 400, Qt::white);
  struct Case {
    const char* name;
    const QImage& tall;
    std::vector<int> offsets;
    int unproven;  // index of the later frame of the unproven join
  };
  const std::vector<Case> cases = {
      {"no shared rows", tall, {0, 200, 700, 900}, 2},
      {"only blank rows shared", blankStretch, {500, 760, 1100, 1300}, 2},
  };
  for (const Case& c : cases) {
    Log::Capture log;
    const StitchResult result = CoordinateStitcher().stitch(cut(c.tall, 400, c.offsets), {}, 1.0);
    ASSERT_EQ(result.unverifiedJoins.size(), 1u) << c.name << "\n" << allLines(log);
    const UnverifiedJoin join = result.unverifiedJoins.front();
    EXPECT_EQ(join.earlierFrame, c.unproven - 1) << c.name;
    EXPECT_EQ(join.laterFrame, c.unproven) << c.name;
    // Above the band: the first part exactly; below it: the second part exactly.
    const int firstPart = c.offsets[size_t(c.unproven) - 1] + 400 - c.offsets.front();
    EXPECT_EQ(join.row, firstPart) << c.name;
    const QImage upper = result.image.copy(0, 0, result.image.width(), firstPart);
    EXPECT_TRUE(support::rowsIdentical(upper, span(c.tall, 400, {c.offsets[0], c.offsets[size_t(c.unproven) - 1]})))
        << c.name;
    const int below = firstPart + thresholds::kSeparatorRows;
    const QImage lower = result.image.copy(0, below, result.image.width(), result.image.height() - below);
    EXPECT_TRUE(support::rowsIdentical(lower, span(c.tall, 400, {c.offsets[size_t(c.unproven)], c.offsets.back()})))
        << c.name;
    // The band is plainly not content: red stripes.
    EXPECT_EQ(qRed(result.image.pixel(0, firstPart + 3)), 255) << c.name;
    EXPECT_TRUE(log.contains(
        core::format("[rollagram] measure[%d]: join to frame %d unproven, new part", c.unproven, c.unproven - 1)))
        << allLines(log);
  }
}

// The capture's own measurements are used for exactly the pair they were made for, and only when
// they proved the join.
TEST(CoordinateStitcherTest, PremeasuredEntriesNeedTheExactEarlierTimestampAndAProof) {
  const QImage& tall = document().content();
  const std::vector<CapturedFrame> frames{frameAt(tall.copy(0, 100, 500, 300), 0, 5.0),
                                          frameAt(tall.copy(0, 250, 500, 300), 0, 5.2)};
  const struct {
    DeltaEntry entry;
    const char* line;
  } cases[] = {
      {{123, 0.25, 5.0, true}, "[rollagram] measure[1]: sad=123.0 conf=0.25 accum=123.0"},
      {{123, 0.25, std::nextafter(5.0, 6.0), true}, "[rollagram] measure[1]: sad=150.0 "},
      {{123, 0.25, std::nextafter(5.0, 4.0), true}, "[rollagram] measure[1]: sad=150.0 "},
      {{123, 1.0, 5.0, false}, "[rollagram] measure[1]: sad=150.0 "},
  };
  for (const auto& c : cases) {
    Log::Capture log;
    CoordinateStitcher().stitch(frames, {{5.2, c.entry}}, 1.0);
    EXPECT_TRUE(log.containsPrefix(c.line)) << allLines(log);
  }
}

// Past the memory a canvas may take, the rows at the bottom are left out and counted; the rows
// kept are exact.
TEST(CoordinateStitcherTest, CanvasBeyondTheMemoryLimitKeepsTheTopAndCountsTheRest) {
  const QImage& tall = document().content();
  const std::vector<int> offsets{0, 300, 600, 900};
  CoordinateStitcher stitcher;
  stitcher.config.maxCanvasBytes = std::int64_t(tall.width()) * 4 * 1000;
  Log::Capture log;
  const StitchResult result = stitcher.stitch(cut(tall, 400, offsets), {}, 1.0);
  ASSERT_EQ(result.image.height(), 1000);
  EXPECT_EQ(result.omittedRows, 300);
  EXPECT_TRUE(support::rowsIdentical(result.image, tall.copy(0, 0, tall.width(), 1000)));
  EXPECT_TRUE(log.contains("[rollagram] canvas cut to 1000 of 1300 rows: not enough memory")) << allLines(log);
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
    EXPECT_EQ(debugOverlayEnabled(), c.on) << (c.env ? c.env : "unset") << " " << c.setting;
  }
}

TEST_F(DebugOverlayTest, MarksEachCut) {
  const QImage& tall = document().content();
  const std::vector<CapturedFrame> frames = cut(tall, 400, {0, 200});
  Log::Capture log;
  qputenv("ROLLAGRAM_STITCH_DEBUG", "1");
  const QImage marked = CoordinateStitcher().stitch(frames, {}, 1.0).image;
  qunsetenv("ROLLAGRAM_STITCH_DEBUG");
  const QImage plain = CoordinateStitcher().stitch(frames, {}, 1.0).image;
  ASSERT_EQ(marked.size(), plain.size());
  // One cut, in the middle of the 200-row overlap; the first dash starts at x 0.
  std::vector<int> dashed;
  for (int y = 0; y < marked.height(); ++y) {
    const QColor c = marked.pixelColor(3, y);
    if (c.red() > c.green() + 60 && marked.pixel(3, y) != plain.pixel(3, y)) dashed.push_back(y);
  }
  ASSERT_FALSE(dashed.empty()) << allLines(log);
  EXPECT_LE(dashed.back() - dashed.front(), 2);  // one line, two rows wide
  EXPECT_NEAR(dashed.front(), 300, 8);
  // Text sits just above the line, starting at x 10.
  int changed = 0;
  for (int y = dashed.front() - 18; y < dashed.front() - 2; ++y)
    for (int x = 10; x < 120; ++x) changed += marked.pixel(x, y) != plain.pixel(x, y);
  EXPECT_GT(changed, 30);
}

}  // namespace
}  // namespace rollagram::stitch
