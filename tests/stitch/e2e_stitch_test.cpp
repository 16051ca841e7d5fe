// End to end: rendered documents cut into frames at known scroll offsets, joined by the coordinate
// stitcher, and compared row by row with the ideal join of those frames.

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/log.h"
#include "stitch/coordinate_stitcher.h"
#include "stitch/pair_measurement.h"
#include "support/document_fixture.h"
#include "support/row_comparison.h"

namespace rollagram::stitch {
namespace {

using support::Document;
using support::DocumentOptions;
using support::Theme;

enum class Premeasured {
  none,           // the stitcher measures every pair itself
  duringCapture,  // the table a capture session fills: each pair measured with the tracked distance
};

struct E2eCase {
  std::string name;
  DocumentOptions document;
  int viewportHeight = 600;  // pixels
  std::vector<int> offsets;  // pixels, true scroll offsets of the frames
  // Offsets that depend on the rendered document (its end, where a block lies); used when
  // `offsets` is empty.
  std::function<std::vector<int>(const Document&, int viewportHeight)> place;
  // Tracking error per step: the reported distance of step k is the true one × (1 + stepError[k]).
  // Empty = exact positions.
  std::vector<double> stepError;
  Premeasured premeasured = Premeasured::none;
  // Non-empty: the frames cannot prove some joins here (the reason, for the record); they must be
  // reported, and nothing may be lost.
  std::string unprovable;
};

// Everything a long page has, with runs of identical rows (table body, blank stretch) shorter than
// the bands the measurement compares, so every offset has one best match.
DocumentOptions varied() {
  DocumentOptions options;
  options.minHeightPoints = 4000;
  options.minTableRows = 3;
  options.maxTableRows = 5;
  options.minBlankPoints = 40;
  options.maxBlankPoints = 100;
  return options;
}

// Long tables of identical rows and tall blank stretches: the hard case for overlap search.
DocumentOptions repetitive() {
  DocumentOptions options;
  options.minHeightPoints = 4000;
  return options;
}

DocumentOptions withHeader(DocumentOptions options, int headerPoints) {
  options.headerPoints = headerPoints;
  return options;
}

DocumentOptions withChrome() {
  DocumentOptions options = varied();
  options.headerPoints = 70;  // the detection band of a 560-row frame
  options.sideColumnPoints = 160;
  options.scrollbar = true;
  return options;
}

DocumentOptions darkRetina() {
  DocumentOptions options = varied();
  options.minHeightPoints = 2400;
  options.deviceScale = 2.0;
  options.theme = Theme::dark;
  options.headerPoints = 40;  // 80 pixels: the detection band
  return options;
}

// Offsets from a first offset and the steps after it.
std::vector<int> walk(int first, const std::vector<int>& steps) {
  std::vector<int> offsets{first};
  for (int step : steps) offsets.push_back(offsets.back() + step);
  return offsets;
}

// The scroll positions (points) a tracker would report for these offsets.
std::vector<double> trackedPositions(const E2eCase& c, double scale) {
  std::vector<double> positions{c.offsets.front() / scale};
  for (size_t k = 1; k < c.offsets.size(); ++k) {
    const double error = c.stepError.empty() ? 0.0 : c.stepError[(k - 1) % c.stepError.size()];
    positions.push_back(positions.back() + (c.offsets[k] - c.offsets[k - 1]) * (1.0 + error) / scale);
  }
  return positions;
}

// Every pair whose measured offset differs from the true one, and every join reported unproven,
// from the stitcher's own log lines.
std::string measurementReport(const core::Log::Capture& log, const std::vector<int>& offsets) {
  std::ostringstream out;
  int top = 0;
  for (const std::string& line : log.texts()) {
    int index = 0;
    double d = 0;
    if (std::sscanf(line.c_str(), "[rollagram] static parts: top=%d", &top) == 1) continue;
    if (std::sscanf(line.c_str(), "[rollagram] measure[%d]: sad=%lf", &index, &d) == 2) {
      if (index < 1 || static_cast<size_t>(index) >= offsets.size()) continue;
      const int truth = offsets[size_t(index)] - offsets[size_t(index) - 1];
      if (static_cast<int>(d) != truth)
        out << " F" << index - 1 << "→F" << index << " true " << truth << " measured " << d << ";";
    } else if (std::sscanf(line.c_str(), "[rollagram] measure[%d]: join to frame", &index) == 1) {
      out << " F" << index - 1 << "→F" << index << " unproven;";
    }
  }
  return "static top " + std::to_string(top) + "px;" +
         (out.str().empty() ? std::string(" every pair measured exactly") : out.str());
}

StitchResult runStitch(const E2eCase& c, const Document& doc, std::string* report) {
  const double scale = doc.deviceScale();
  const std::vector<QImage> images = doc.frames(c.viewportHeight, c.offsets);
  const std::vector<double> positions = trackedPositions(c, scale);
  std::vector<CapturedFrame> frames;
  DeltaCache table;
  for (size_t k = 0; k < images.size(); ++k) {
    CapturedFrame frame;
    frame.image = images[k];
    frame.scrollY = positions[k];
    frame.timestamp = 10.0 + 0.2 * static_cast<double>(k);
    frame.method = TrackMethod::ax;
    if (c.premeasured == Premeasured::duringCapture && k > 0) {
      const int predicted = static_cast<int>((positions[k] - positions[k - 1]) * scale);
      const PairMeasurement m = measureImagePair(images[k - 1], images[k], predicted);
      table[frame.timestamp] = {static_cast<double>(m.offset), m.confidence, frames.back().timestamp, m.verified()};
    }
    frames.push_back(frame);
  }
  core::Log::Capture log;
  StitchResult result = CoordinateStitcher().stitch(frames, table, scale);
  *report = measurementReport(log, c.offsets);
  return result;
}

void PrintTo(const E2eCase& c, std::ostream* out) { *out << c.name; }

class StitchEndToEnd : public ::testing::TestWithParam<E2eCase> {};

TEST_P(StitchEndToEnd, JoinsTheDocumentRowsExactly) {
  E2eCase c = GetParam();
  const Document doc = Document::render(c.document);
  if (c.offsets.empty()) c.offsets = c.place(doc, c.viewportHeight);
  ASSERT_LE(c.offsets.back(), doc.maxOffset(c.viewportHeight)) << "case leaves the document";
  std::string report;
  const StitchResult result = runStitch(c, doc, &report);
  ASSERT_FALSE(result.image.isNull());
  const QImage expected = doc.expectedStitch(c.viewportHeight, c.offsets);

  // The scrollbar thumb and a sticky side column differ from frame to frame by nature; the
  // content columns (and the header above them) must match exactly.
  const QRect content = doc.contentRect(c.viewportHeight);
  if (c.unprovable.empty()) {
    EXPECT_TRUE(support::rowsIdentical(result.image, expected, content.left(), content.right() + 1))
        << "\n  measurement: " << report;
    EXPECT_TRUE(result.unverifiedJoins.empty()) << report;
    return;
  }
  // The frames cannot prove some joins: those are reported, and no row is lost for them.
  EXPECT_FALSE(result.unverifiedJoins.empty()) << c.unprovable << "\n  measurement: " << report;
  const support::RowComparison comparison =
      support::compareRows(result.image, expected, content.left(), content.right() + 1);
  EXPECT_TRUE(comparison.missing.empty()) << comparison.describe() << "\n  measurement: " << report;
}

std::vector<E2eCase> cases() {
  const std::vector<int> uneven = walk(0, {300, 260, 410, 180, 333, 97, 290, 350, 120, 301});
  const std::vector<double> off60 = {0.6, -0.4, 0.25, -0.6, 0.1, 0.45};
  const std::vector<double> off20 = {0.2, -0.2, 0.1, -0.15};
  const std::vector<int> large = walk(100, {480, 500, 520, 470, 540});
  auto make = [](std::string name, DocumentOptions document, int viewport, std::vector<int> offsets) {
    E2eCase c;
    c.name = std::move(name);
    c.document = document;
    c.viewportHeight = viewport;
    c.offsets = std::move(offsets);
    return c;
  };
  std::vector<E2eCase> list;

  // Exact: every content row once, header once.
  list.push_back(make("EvenSteps", varied(), 600, walk(0, {300, 300, 300, 300, 300, 300, 300, 300})));
  list.push_back(make("UnevenSteps", varied(), 600, uneven));
  list.push_back(make("UnevenStepsPremeasured", varied(), 600, uneven));
  list.back().premeasured = Premeasured::duringCapture;
  // Ends at the bottom of the document with a short last step, as a capture does.
  list.push_back(make("ShortLastStepToTheEnd", varied(), 600, {}));
  list.back().place = [](const Document& doc, int viewport) {
    return walk(doc.maxOffset(viewport) - 4 * 320 - 140, {320, 320, 320, 320, 140});
  };
  list.push_back(make("PositionsOffBy20Percent", varied(), 600, uneven));
  list.back().stepError = off20;
  list.push_back(make("PositionsOffBy60Percent", varied(), 600, uneven));
  list.back().stepError = off60;
  list.push_back(make("PositionsOffBy60PercentPremeasured", varied(), 600, uneven));
  list.back().stepError = off60;
  list.back().premeasured = Premeasured::duringCapture;
  list.push_back(
      make("HeaderFillingTheDetectionBand", withHeader(varied(), 60), 480, walk(10, {200, 240, 180, 310, 150, 260})));
  list.push_back(make("HeaderFillingTheDetectionBandOffBy60Percent", withHeader(varied(), 60), 480,
                      walk(10, {200, 240, 180, 310, 150, 260})));
  list.back().stepError = off60;
  list.push_back(make("SideColumnAndScrollbar", withChrome(), 560, walk(0, {240, 260, 300, 200, 350, 180, 280})));
  list.push_back(make("DarkThemeTwiceTheScale", darkRetina(), 1000, walk(0, {400, 520, 610, 300, 460, 500})));
  list.back().premeasured = Premeasured::duringCapture;
  list.push_back(
      make("DarkThemeTwiceTheScaleOffBy60Percent", darkRetina(), 1000, walk(0, {400, 520, 610, 300, 460, 500})));
  list.back().stepError = off60;
  list.push_back(make("LargeStepsExactPositions", varied(), 600, large));

  // Hard, still exact. Long tables of identical rows and tall blank stretches: bands inside them
  // match at several offsets. Large steps leave short bands; a prediction 60 % short puts the true
  // offset far outside the search around it.
  list.push_back(make("LongTablesExactPositions", repetitive(), 600, uneven));
  list.push_back(make("LongTablesPremeasured", repetitive(), 600, uneven));
  list.back().premeasured = Premeasured::duringCapture;
  list.push_back(make("LongTablesLargeSteps", repetitive(), 600, large));
  list.back().unprovable =
      "steps of 80 % of the frame leave one overlap inside a table of identical rows and one in a blank stretch";
  list.push_back(make("LongTablesOffBy60Percent", repetitive(), 600, uneven));
  list.back().stepError = off60;

  list.push_back(make("LargeStepsPredictionFarOff", varied(), 600, large));
  list.back().stepError = {-0.6};
  // A header that does not fill the top eighth of the frame (44 of 75 rows), and one taller than it
  // (110 rows): the fixed rows must not bias the match.
  list.push_back(make("HeaderShorterThanTheTopEighth", withHeader(varied(), 44), 600, uneven));
  list.push_back(make("HeaderTallerThanTheTopEighth", withHeader(varied(), 110), 600, uneven));
  // Steps under 80 px drop their frame; the movement must still reach the next frame.
  list.push_back(make("StepsBelow80Pixels", varied(), 600, walk(0, {300, 60, 300, 70, 300})));

  // Unprovable: a table of 30 identical rows, taller than the 400-row frames. Frames inside it are
  // identical at offsets one table row (26 px) apart: only a tracked position could tell them apart,
  // and a tracked position is no proof.
  DocumentOptions tallTable = varied();
  tallTable.minTableRows = tallTable.maxTableRows = 30;
  auto throughTheTable = [](std::vector<int> steps) {
    return [steps](const Document& doc, int) {
      for (const support::Block& block : doc.blocks()) {
        if (block.kind == support::BlockKind::table) return walk(block.top - 100, steps);
      }
      return std::vector<int>{};
    };
  };
  const std::vector<int> partRowSteps{140, 150, 170, 120, 190, 160};
  list.push_back(make("TableTallerThanTheFrame", tallTable, 400, {}));
  list.back().place = throughTheTable(partRowSteps);
  list.back().unprovable = "inside the table the frames match at every whole number of table rows";
  list.push_back(make("TableTallerThanTheFrameOffBy60Percent", tallTable, 400, {}));
  list.back().place = throughTheTable(partRowSteps);
  list.back().stepError = off60;
  list.back().unprovable = "inside the table the frames match at every whole number of table rows";
  list.push_back(make("TableTallerThanTheFrameWholeRowSteps", tallTable, 400, {}));
  list.back().place = throughTheTable({130, 156, 182, 130, 208, 156});
  list.back().unprovable = "steps of whole table rows make frames inside the table pixel-identical";
  return list;
}

INSTANTIATE_TEST_SUITE_P(Documents, StitchEndToEnd, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<E2eCase>& info) { return info.param.name; });

}  // namespace
}  // namespace rollagram::stitch
