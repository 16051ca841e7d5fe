// End to end: rendered documents cut into frames at known scroll offsets, joined by the coordinate
// stitcher, and compared row by row with the ideal join of those frames.

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/log.h"
#include "stitch/coordinate_stitcher.h"
#include "stitch/opencv_stitcher_bridge.h"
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
  // Tracking error per step: the reported distance of step k is the true one × (1 + stepError[k]).
  // Empty = exact positions.
  std::vector<double> stepError;
  Premeasured premeasured = Premeasured::none;
  bool passViewportHeight = true;  // else 0 ("unknown"): the frame height is used
  // Non-empty: the measurement cannot be exact here; the reason, for the record.
  std::string knownInexact;
};

DocumentOptions plain() {
  DocumentOptions options;
  options.minHeightPoints = 4000;
  return options;
}

DocumentOptions withHeader(int headerPoints) {
  DocumentOptions options = plain();
  options.headerPoints = headerPoints;
  return options;
}

DocumentOptions withChrome() {
  DocumentOptions options = plain();
  options.headerPoints = 48;
  options.sideColumnPoints = 160;
  options.scrollbar = true;
  return options;
}

DocumentOptions darkRetina() {
  DocumentOptions options;
  options.minHeightPoints = 2400;
  options.deviceScale = 2.0;
  options.theme = Theme::dark;
  options.headerPoints = 60;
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

// Which frames survive the stitcher's thinning by position (duplicates within 2 points, then
// spacing of at least 50 points), so measured offsets can be matched with true ones.
std::vector<size_t> keptFrames(const std::vector<double>& positions) {
  std::vector<size_t> unique;
  for (size_t k = 0; k < positions.size(); ++k) {
    bool duplicate = false;
    for (size_t j : unique) duplicate = duplicate || std::abs(positions[k] - positions[j]) <= 2.0;
    if (!duplicate) unique.push_back(k);
  }
  std::vector<size_t> kept;
  for (size_t k : unique) {
    if (kept.empty() || std::abs(positions[k] - positions[kept.back()]) >= 50.0) kept.push_back(k);
  }
  return kept;
}

// Every pair whose measured offset differs from the true one, from the stitcher's own log lines.
std::string measurementReport(const core::Log::Capture& log, const std::vector<int>& offsets,
                              const std::vector<double>& positions) {
  const std::vector<size_t> kept = keptFrames(positions);
  std::ostringstream out;
  int sticky = 0;
  for (const std::string& line : log.texts()) {
    int index = 0;
    double d = 0;
    if (std::sscanf(line.c_str(), "[rollagram] sticky detected: top %dpx", &sticky) == 1) continue;
    if (std::sscanf(line.c_str(), "[rollagram] measure[%d]: sad=%lf", &index, &d) != 2 &&
        std::sscanf(line.c_str(), "[rollagram] measure[%d]: skipping duplicate (d=%lf)", &index, &d) != 2) {
      continue;
    }
    if (index < 1 || static_cast<size_t>(index) >= kept.size()) continue;
    const size_t from = kept[static_cast<size_t>(index) - 1];
    const size_t to = kept[static_cast<size_t>(index)];
    const int truth = offsets[to] - offsets[from];
    if (static_cast<int>(d) != truth) {
      out << " F" << from << "→F" << to << " true " << truth << " measured " << d << " (predicted "
          << std::lround(std::abs(positions[to] - positions[from])) << " pt);";
    }
  }
  if (kept.size() != positions.size())
    out << " frames kept by position: " << kept.size() << " of " << positions.size() << ";";
  return "sticky header " + (sticky > 0 ? std::to_string(sticky) + "px" : std::string("not detected")) + ";" +
         (out.str().empty() ? std::string(" every kept pair measured exactly") : out.str());
}

QImage runStitch(const E2eCase& c, const Document& doc, std::string* report) {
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
      const int predicted = static_cast<int>(std::abs(positions[k] - positions[k - 1]) * scale);
      const auto [d, conf] = OpenCVStitcherWrapper::findActualOffset(images[k - 1], images[k], predicted);
      table[frame.timestamp] = {static_cast<double>(d), conf, frames.back().timestamp};
    }
    frames.push_back(frame);
  }
  const int viewportPoints = c.passViewportHeight ? static_cast<int>(c.viewportHeight / scale) : 0;
  core::Log::Capture log;
  QImage result = CoordinateStitcher().stitch(frames, viewportPoints, table, scale);
  *report = measurementReport(log, c.offsets, positions);
  return result;
}

void PrintTo(const E2eCase& c, std::ostream* out) { *out << c.name; }

class StitchEndToEnd : public ::testing::TestWithParam<E2eCase> {};

TEST_P(StitchEndToEnd, JoinsTheDocumentRowsExactly) {
  E2eCase c = GetParam();
  const Document doc = Document::render(c.document);
  if (c.offsets.empty()) {
    // No offsets given: end at the bottom of the document with a short last step, as a capture does.
    c.offsets = walk(doc.maxOffset(c.viewportHeight) - 4 * 320 - 140, {320, 320, 320, 320, 140});
  }
  ASSERT_LE(c.offsets.back(), doc.maxOffset(c.viewportHeight)) << "case leaves the document";
  std::string report;
  const QImage result = runStitch(c, doc, &report);
  ASSERT_FALSE(result.isNull());
  const QImage expected = doc.expectedStitch(c.viewportHeight, c.offsets);

  // The scrollbar thumb and a sticky side column differ from frame to frame by nature; the
  // content columns (and the header above them) must match exactly.
  const QRect content = doc.contentRect(c.viewportHeight);
  const ::testing::AssertionResult match =
      support::rowsIdentical(result, expected, content.left(), content.right() + 1);
  if (c.knownInexact.empty()) {
    EXPECT_TRUE(match) << "\n  measurement: " << report;
    return;
  }
  ASSERT_FALSE(match) << "now exact: move \"" << c.name << "\" out of the known-inexact cases";
  GTEST_SKIP() << "known inexact: " << c.knownInexact << "\n  deviation: " << match.message()
               << "\n  measurement: " << report;
}

std::vector<E2eCase> cases() {
  const std::vector<int> uneven = walk(0, {300, 260, 410, 180, 333, 97, 290, 450, 120, 301});
  std::vector<E2eCase> list;
  list.push_back({"EvenStepsExactPositions", plain(), 600, walk(0, {300, 300, 300, 300, 300, 300, 300, 300})});
  list.push_back({"UnevenStepsExactPositions", plain(), 600, uneven});
  {
    E2eCase c{"UnevenStepsPremeasured", plain(), 600, uneven};
    c.premeasured = Premeasured::duringCapture;
    list.push_back(c);
  }
  {
    E2eCase c{"ShortLastStepToTheEnd", plain(), 600, {}};
    c.passViewportHeight = false;
    list.push_back(c);
  }
  {
    E2eCase c{"PositionsOffBy60Percent", plain(), 600, uneven};
    c.stepError = {0.6, -0.4, 0.25, -0.6, 0.1, 0.45};
    list.push_back(c);
  }
  {
    E2eCase c{"PositionsOffBy60PercentPremeasured", plain(), 600, uneven};
    c.stepError = {0.6, -0.4, 0.25, -0.6, 0.1, 0.45};
    c.premeasured = Premeasured::duringCapture;
    list.push_back(c);
  }
  {
    E2eCase c{"PositionsOffBy20Percent", plain(), 600, uneven};
    c.stepError = {0.2, -0.2, 0.1, -0.15};
    list.push_back(c);
  }
  list.push_back({"HeaderInsideTheDetectionBand", withHeader(70), 480, walk(10, {200, 240, 180, 310, 150, 260})});
  list.push_back({"HeaderShorterThanTheDetectionBand", withHeader(44), 600, uneven});
  {
    E2eCase c{"HeaderShorterThanTheDetectionBandPremeasured", withHeader(44), 600, uneven};
    c.premeasured = Premeasured::duringCapture;
    list.push_back(c);
  }
  list.push_back({"SideColumnAndScrollbar", withChrome(), 560, walk(0, {240, 260, 300, 200, 350, 180, 280})});
  {
    E2eCase c{"DarkThemeTwiceTheScale", darkRetina(), 1000, walk(0, {400, 520, 610, 300, 460, 700})};
    c.premeasured = Premeasured::duringCapture;
    list.push_back(c);
  }
  list.push_back({"LargeStepsExactPositions", plain(), 600, walk(100, {480, 500, 520, 470, 540})});
  {
    E2eCase c{"LargeStepsPositionsFarOff", plain(), 600, walk(100, {480, 500, 520, 470, 540})};
    c.stepError = {-0.6};
    list.push_back(c);
  }
  return list;
}

INSTANTIATE_TEST_SUITE_P(Documents, StitchEndToEnd, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<E2eCase>& info) { return info.param.name; });

}  // namespace
}  // namespace rollagram::stitch
