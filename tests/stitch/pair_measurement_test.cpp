#include "stitch/pair_measurement.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <limits>
#include <map>
#include <opencv2/core.hpp>
#include <random>
#include <string>

#include "core/log.h"
#include "frame_pairs.h"
#include "stitch/opencv_stitcher_bridge.h"
#include "support/document_fixture.h"
#include "text_frames.h"

namespace rollagram::stitch {
namespace {

using Kind = PairMeasurement::Kind;
using Evidence = PairMeasurement::Evidence;
using support::Document;
using support::DocumentOptions;
using support::Theme;

struct Page {
  const char* name;
  DocumentOptions options;
};

// Pages as a browser shows them: plain, with a fixed header and a scrollbar, with a sticky side
// rail, dark, and at 2× scale.
std::vector<Page> pages() {
  DocumentOptions plain;
  plain.minHeightPoints = 5000;
  DocumentOptions header = plain;
  header.headerPoints = 56;
  header.scrollbar = true;
  header.seed = 2;
  DocumentOptions rail = plain;
  rail.headerPoints = 40;
  rail.sideColumnPoints = 150;
  rail.scrollbar = true;
  rail.seed = 3;
  DocumentOptions dark = plain;
  dark.theme = Theme::dark;
  dark.headerPoints = 70;
  dark.seed = 4;
  DocumentOptions hidpi = plain;
  hidpi.deviceScale = 2.0;
  hidpi.headerPoints = 48;
  hidpi.scrollbar = true;
  hidpi.widthPoints = 480;
  hidpi.minHeightPoints = 3000;
  hidpi.seed = 5;
  return {{"plain", plain},
          {"header56+scrollbar", header},
          {"header40+rail+scrollbar", rail},
          {"dark+header70", dark},
          {"2x+header48+scrollbar", hidpi}};
}

const Document& documentFor(const Page& page) {
  static std::map<std::string, Document> cache;
  auto it = cache.find(page.name);
  if (it == cache.end()) it = cache.emplace(page.name, Document::render(page.options)).first;
  return it->second;
}

// The test's own judgement of a pair, from the frames' content columns alone: the offsets (other
// than the true one) at which every content row the later frame shares with the earlier one is
// identical too, and whether those shared rows show anything at all. When some other offset
// explains the overlap as well, or the overlap is blank, the frames cannot prove the step.
bool overlapProvesTheStep(const QImage& earlier, const QImage& later, int top, int left, int right, int step) {
  const int rows = earlier.height() - top;
  auto rowEqual = [&](int rowA, int rowB) {
    return std::memcmp(earlier.constScanLine(top + rowA) + 4 * left, later.constScanLine(top + rowB) + 4 * left,
                       std::size_t(right - left) * 4) == 0;
  };
  auto rowBlank = [&](int rowB) {
    const auto* px = reinterpret_cast<const QRgb*>(later.constScanLine(top + rowB));
    for (int x = left; x < right; ++x) {
      if (px[x] != px[left]) return false;
    }
    return true;
  };
  bool anyFeature = false;
  for (int r = 0; r < rows - step; ++r) anyFeature = anyFeature || !rowBlank(r);
  if (!anyFeature) return false;
  for (int o = 1; o < rows; ++o) {
    if (o == step) continue;
    bool all = true;
    for (int r = 0; r < std::min(rows - step, rows - o) && all; ++r) all = rowEqual(r + o, r);
    if (all) return false;
  }
  return true;
}

// Every step from a single row to 90 % of the visible content, down and back up, with predictions
// that are exact, absent, off by the factors wheel tracking gives, or pointing the wrong way: the
// measurement gives the true offset, or says the pixels cannot tell — never another offset. It
// gives the true offset wherever the overlap shows it.
TEST(PairMeasurementTest, GivesTheTrueStepOrNothingWhateverThePrediction) {
  core::Log::Capture quiet;
  for (const Page& page : pages()) {
    const Document& doc = documentFor(page);
    const int viewport = static_cast<int>(600 * doc.deviceScale());
    const int visible = viewport - doc.headerHeight();
    const int start = doc.maxOffset(viewport) / 3;
    const int left = doc.sideColumnWidth();
    const int right = doc.frameWidth() - doc.scrollbarWidth();
    for (double fraction : {0.0, 0.005, 0.04, 0.15, 0.4, 0.62, 0.75, 0.9}) {
      const int step = std::max(1, static_cast<int>(visible * fraction));
      const QImage upper = doc.frame(viewport, start);
      const QImage lower = doc.frame(viewport, start + step);
      const bool provable = overlapProvesTheStep(upper, lower, doc.headerHeight(), left, right, step);
      for (bool backUp : {false, true}) {
        const QImage& earlier = backUp ? lower : upper;
        const QImage& later = backUp ? upper : lower;
        const int truth = backUp ? -step : step;
        for (double factor : {1.0, 0.0, 0.6, 1.6, -1.0}) {
          SCOPED_TRACE(std::string(page.name) + " step " + std::to_string(truth) + " prediction ×" +
                       std::to_string(factor));
          const PairMeasurement m = measureImagePair(earlier, later, static_cast<int>(truth * factor));
          if (m.kind == Kind::moved) EXPECT_EQ(m.offset, truth);
          EXPECT_NE(m.kind, Kind::still);
          if (provable) EXPECT_EQ(m.kind, Kind::moved);
        }
      }
    }
  }
}

// Terminals, logs and code: short lines leave almost every pixel of a row unchanged when the
// text moves by a line, yet the text moved.
TEST(PairMeasurementTest, SparseTextThatMovedIsMeasured) {
  core::Log::Capture quiet;
  struct Case {
    const char* name;
    testing::TextPage page;
  };
  const std::vector<Case> cases = {
      {"seq 1 400, dark", {testing::numberedLines(400), 640, 17, true}},
      {"log with blank lines, light", {testing::shortLogLines(400), 800, 15, false}},
  };
  for (const Case& c : cases) {
    const QImage text = testing::renderText(c.page);
    for (int step : {1, c.page.lineHeight, 7 * c.page.lineHeight, 300}) {
      SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(step));
      const QImage earlier = text.copy(0, 1000, text.width(), 400);
      const QImage later = text.copy(0, 1000 + step, text.width(), 400);
      const PairMeasurement m = measureImagePair(earlier, later, 0);
      EXPECT_EQ(m.kind, Kind::moved);
      EXPECT_EQ(m.offset, step);
      EXPECT_EQ(m.evidence, Evidence::identicalRows);
    }
  }
}

// What changes in place while the content stands still is a small part of the frame: a caret, a
// prompt line, a picture. The frames show no movement, whatever the tracker claims.
TEST(PairMeasurementTest, LocalChangesInPlaceAreNoMovement) {
  core::Log::Capture quiet;
  const testing::FramePair doc = testing::documentPair(640, 480, 1.0, 200, 200, 7);
  QImage caret = doc.earlier.copy();
  QPainter(&caret).fillRect(20, 440, 8, 18, Qt::black);
  QImage picture = doc.earlier.copy();
  QPainter(&picture).fillRect(100, 100, 60, 60, Qt::red);
  testing::TextPage terminal{testing::shortLogLines(40), 640, 17, true};
  const QImage before = testing::renderText(terminal).copy(0, 0, 640, 400);
  terminal.lines[21] = QStringLiteral("$ make test && ./run --all");
  const QImage after = testing::renderText(terminal).copy(0, 0, 640, 400);
  struct Case {
    const char* name;
    QImage earlier, later;
  };
  for (const Case& c : std::vector<Case>{{"identical frames", doc.earlier, doc.earlier},
                                         {"caret blinks", doc.earlier, caret},
                                         {"picture changed", doc.earlier, picture},
                                         {"prompt line typed", before, after}}) {
    for (int prediction : {0, 300, -120}) {
      const PairMeasurement m = measureImagePair(c.earlier, c.later, prediction);
      EXPECT_EQ(m.kind, Kind::still) << c.name << " prediction " << prediction;
      EXPECT_EQ(m.offset, 0) << c.name;
    }
  }
}

QImage tableRows(int width, int height, int pitch) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter p(&image);
  for (int y = 0; y < height; y += pitch) {
    p.fillRect(QRect(10, y + 4, width - 20, pitch - 10), QColor(200, 210, 230));
    p.fillRect(QRect(20, y + 8, 120, 6), QColor(40, 40, 40));
  }
  return image;
}

// Frames that share no rows, share only blank rows, or show rows that all look alike cannot prove
// a join: the measurement says so instead of taking the prediction (which is right here).
TEST(PairMeasurementTest, UnprovableJoinsAreReportedNotGuessed) {
  core::Log::Capture log;
  const testing::FramePair far = testing::documentPair(640, 400, 1.0, 600, 600, 3);
  QImage blankBelow = far.earlier.copy();
  QPainter(&blankBelow).fillRect(0, 200, 640, 200, Qt::white);
  QImage blankAbove = far.earlier.copy(0, 200, 640, 400);
  {
    QPainter p(&blankAbove);
    p.fillRect(0, 0, 640, 200, Qt::white);
    p.fillRect(30, 250, 300, 12, Qt::darkBlue);
  }
  const QImage table = tableRows(400, 3000, 24);
  struct Case {
    const char* name;
    QImage earlier, later;
    int prediction;
  };
  const std::vector<Case> cases = {
      {"no shared rows", far.earlier, far.later, 600},
      {"only blank rows shared", blankBelow, blankAbove, 200},
      {"rows that all look alike", table.copy(0, 100, 400, 500), table.copy(0, 350, 400, 500), 250},
      {"identical frames of rows that all look alike", table.copy(0, 100, 400, 500), table.copy(0, 196, 400, 500), 96},
  };
  for (const Case& c : cases) {
    const PairMeasurement m = measureImagePair(c.earlier, c.later, c.prediction);
    EXPECT_EQ(m.kind, Kind::unverified) << c.name << " measured " << m.offset;
    EXPECT_EQ(m.offset, 0) << c.name;
    EXPECT_EQ(m.confidence, 1.0) << c.name;
  }
  EXPECT_TRUE(log.containsPrefix("[rollagram] pair: unverified"));
}

// Content that is redrawn as it moves (smooth text rendering at a new position, a video-like
// background) repeats no row exactly; the differences still single out the step when they are far
// below every other offset's and both halves of the overlap agree.
TEST(PairMeasurementTest, RedrawnContentIsMeasuredByItsDifferences) {
  core::Log::Capture quiet;
  for (int step : {30, 140, 260}) {
    const testing::FramePair pair = testing::documentPair(640, 480, 1.0, step, 0, 11);
    // Every pixel of the later frame off by one or two levels, as a redraw at another position
    // leaves it.
    QImage redrawn = pair.later.copy();
    std::mt19937 random(static_cast<unsigned>(step));
    for (int y = 0; y < redrawn.height(); ++y) {
      auto* px = reinterpret_cast<QRgb*>(redrawn.scanLine(y));
      for (int x = 0; x < redrawn.width(); ++x) {
        const int d = 1 + int(random() % 2);
        px[x] = qRgb(std::min(255, qRed(px[x]) + d), std::max(0, qGreen(px[x]) - d), qBlue(px[x]));
      }
    }
    for (int prediction : {0, step, step / 2}) {
      const PairMeasurement m = measureImagePair(pair.earlier, redrawn, prediction);
      EXPECT_EQ(m.kind, Kind::moved) << step << " prediction " << prediction;
      EXPECT_EQ(m.offset, step) << prediction;
      EXPECT_EQ(m.evidence, Evidence::differences) << step;
    }
  }
}

// The library's pair entry point: the offset, 0 with confidence 0 for no movement, 0 with
// confidence 1 when the pixels cannot tell; any prediction, however far off, is safe.
TEST(PairMeasurementTest, LibraryEntryPoint) {
  core::Log::Capture quiet;
  const testing::FramePair pair = testing::documentPair(800, 600, 1.0, 240, 236);
  double confidence = -1;
  EXPECT_EQ(OpenCVStitcherBridge::findActualOffset(pair.earlier, pair.later, 236, &confidence), 240);
  EXPECT_LT(confidence, 1.0);
  EXPECT_EQ(OpenCVStitcherBridge::findActualOffset(pair.earlier, pair.earlier, 236, &confidence), 0);
  EXPECT_EQ(confidence, 0);
  const testing::FramePair far = testing::documentPair(640, 400, 1.0, 600, 600, 3);
  EXPECT_EQ(OpenCVStitcherBridge::findActualOffset(far.earlier, far.later, 600, &confidence), 0);
  EXPECT_EQ(confidence, 1.0);
  EXPECT_EQ(OpenCVStitcherBridge::findActualOffset(pair.earlier, pair.later, 236, nullptr), 240);
  for (std::int64_t prediction : {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
                                  std::int64_t{std::numeric_limits<int>::max()}}) {
    EXPECT_EQ(OpenCVStitcherWrapper::findActualOffset(pair.earlier, pair.later, prediction).first, 240);
  }
  // Other formats are read as premultiplied ARGB; other sizes are no pair.
  EXPECT_EQ(OpenCVStitcherBridge::findActualOffset(pair.earlier.convertToFormat(QImage::Format_RGB888),
                                                   pair.later.convertToFormat(QImage::Format_RGB888), 0, nullptr),
            240);
  EXPECT_EQ(OpenCVStitcherBridge::findActualOffset(pair.earlier, pair.later.copy(0, 0, 800, 500), 240, &confidence), 0);
  EXPECT_EQ(confidence, 1.0);
  EXPECT_EQ(OpenCVStitcherBridge::findActualOffset(QImage(), QImage(), 77, &confidence), 0);
}

// Frames a few pixels wide or tall (a narrow capture, tiny images given to the stitch command).
TEST(PairMeasurementTest, TinyFramesAreMeasured) {
  core::Log::Capture quiet;
  for (int width : {1, 2, 3, 4, 6}) {
    cv::Mat content(400, width, CV_8UC4);
    cv::randu(content, 0, 256);
    QImage tall(width, 400, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 400; ++y) {
      std::memcpy(tall.scanLine(y), content.ptr(y), std::size_t(width) * 4);
      auto* px = reinterpret_cast<QRgb*>(tall.scanLine(y));
      for (int x = 0; x < width; ++x) px[x] |= 0xFF000000u;
    }
    PairMeasurement m;
    ASSERT_NO_THROW(m = measureImagePair(tall.copy(0, 0, width, 300), tall.copy(0, 37, width, 300), 0)) << width;
    EXPECT_EQ(m.kind, Kind::moved) << width;
    EXPECT_EQ(m.offset, 37) << width;
  }
  for (int height : {1, 2, 8, 9}) {
    const QImage a = testing::solid(40, height, qRgb(1, 2, 3));
    const QImage b = testing::solid(40, height, qRgb(9, 9, 9));
    ASSERT_NO_THROW(measureImagePair(a, b, 30)) << height;
  }
}

// A terminal's short lines whose words come round every ten lines: lines ten apart differ only in
// the tens digit of their number. Two frames that share no row look alike at such an offset but
// for that digit; the rows that do repeat exactly there say the content moves pixel for pixel, so
// the rows that differ are other content, not the same content redrawn: no offset is proven.
TEST(PairMeasurementTest, RowsThatRepeatButForOneGlyphProveNoOffset) {
  core::Log::Capture quiet;
  static const char* const kWords[] = {"ok", "ls", "cd src", "make", "done", "y", "git st", "3 files", "exit 0", "pwd"};
  QStringList lines;
  for (int i = 1; i <= 80; ++i) lines << QStringLiteral("%1 %2").arg(i).arg(QLatin1String(kWords[(i * 7) % 10]));
  // xterm's cell: DejaVu Sans Mono at 15 pixels, 19 pixels a line.
  const QImage text = testing::renderText({lines, 720, 19, /*dark=*/false, /*pixelSize=*/15});
  const QImage earlier = text.copy(0, 0, 720, 456);
  const QImage later = text.copy(0, 475, 720, 456);  // 25 lines on: no row shared
  // Regions as a whole capture of such a terminal finds them: only the text's columns ever change.
  StaticRegions regions = StaticRegions::none(456, 720);
  regions.movingColumns = {{0, 98}};
  const ColumnRuns segments = segmentsOf(regions);
  const PreparedFrame a(earlier, regions, segments), b(later, regions, segments);
  for (int prediction : {0, 285, 475}) {
    const PairMeasurement alone = measureImagePair(earlier, later, prediction);
    EXPECT_EQ(alone.kind, Kind::unverified) << "alone, prediction " << prediction << ": offset " << alone.offset;
    const PairMeasurement inCapture = measurePair(a, b, regions, segments, prediction);
    EXPECT_EQ(inCapture.kind, Kind::unverified) << "prediction " << prediction << ": offset " << inCapture.offset;
  }
}

}  // namespace
}  // namespace rollagram::stitch
