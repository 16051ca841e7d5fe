#include "stitch/full_reach_measurement.h"

#include <gtest/gtest.h>

#include <string>

#include "core/log.h"
#include "stitch/coordinate_stitcher.h"
#include "support/document_fixture.h"
#include "support/row_comparison.h"

namespace rollagram::stitch {
namespace {

using support::Document;
using support::DocumentOptions;

struct Capture {
  const char* name;
  DocumentOptions page;
  std::vector<int> steps;  // rows between frames, in pixels
  double trackingFactor;   // tracked positions are off by this constant factor
};

std::vector<CapturedFrame> capture(const Document& doc, int viewport, int start, const std::vector<int>& steps,
                                   double trackingFactor, std::vector<int>* offsets) {
  offsets->assign(1, start);
  for (int step : steps) offsets->push_back(offsets->back() + step);
  std::vector<CapturedFrame> frames;
  for (std::size_t i = 0; i < offsets->size(); ++i) {
    CapturedFrame f;
    f.image = doc.frame(viewport, (*offsets)[i]);
    f.scrollY = ((*offsets)[i] - start) * trackingFactor / doc.deviceScale();
    f.timestamp = double(i);
    f.method = TrackMethod::cgEvent;
    f.injectedDelta = 0;
    frames.push_back(f);
  }
  return frames;
}

// Captures as a browser page gives them: fixed headers of 40–70 rows, a sticky side column, a
// scrollbar, steps up to 90 % of the frame with a short last one, tracking off by 0.6 and 1.6.
// Every frame must be placed at its true offset.
TEST(FullReachMeasurementTest, PlacesEveryFrameAtItsTrueOffset) {
  std::vector<Capture> captures;
  DocumentOptions header;
  header.headerPoints = 64;
  header.scrollbar = true;
  header.minHeightPoints = 6000;
  header.seed = 7;
  captures.push_back({"header64, long steps, tracking ×0.6", header, {620, 300, 655, 480, 610, 150}, 0.6});
  DocumentOptions rail = header;
  rail.headerPoints = 44;
  rail.sideColumnPoints = 160;
  rail.seed = 8;
  captures.push_back({"header44+rail, tracking ×1.6", rail, {400, 655, 230, 655, 520, 90}, 1.6});
  DocumentOptions dark = header;
  dark.theme = support::Theme::dark;
  dark.headerPoints = 70;
  dark.seed = 9;
  captures.push_back({"dark header70, exact tracking", dark, {500, 600, 640, 120, 580}, 1.0});
  DocumentOptions hidpi = header;
  hidpi.deviceScale = 2.0;
  hidpi.widthPoints = 400;
  hidpi.headerPoints = 50;
  hidpi.minHeightPoints = 3500;
  hidpi.seed = 10;
  captures.push_back({"2x header50, tracking ×1.6", hidpi, {1000, 1300, 700, 1390, 260}, 1.6});

  core::Log::Capture quiet;
  for (const Capture& c : captures) {
    SCOPED_TRACE(c.name);
    const Document doc = Document::render(c.page);
    const int viewport = static_cast<int>(800 * doc.deviceScale());
    std::vector<int> offsets;
    const auto frames = capture(doc, viewport, 200, c.steps, c.trackingFactor, &offsets);
    for (const auto& f : frames) ASSERT_FALSE(f.image.isNull());
    const FullReachMeasurement m = measureFramesFullReach(frames, {}, doc.deviceScale());
    ASSERT_EQ(m.measured.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(m.measured[i].measuredOffset, offsets[i] - offsets[0]) << "frame " << i;
    }
  }
}

// Whole captures joined by the stitcher: pages with fixed headers of 40–70 rows, a sticky side
// column, a scrollbar, light and dark, 1× and 2×; steps from a sixth of the frame to 90 % of what
// scrolls, with a short last step; tracking exact or off by a constant 0.6 or 1.6. Every content
// row must appear exactly once, in order (the side column and scrollbar are left out of the
// comparison: they repeat by nature).
TEST(FullReachMeasurementTest, StitchesEveryContentRowExactlyOnce) {
  struct Page {
    const char* name;
    DocumentOptions options;
  };
  std::vector<Page> pages;
  DocumentOptions light;
  light.headerPoints = 40;
  light.minHeightPoints = 7000;
  light.seed = 11;
  pages.push_back({"light header40", light});
  DocumentOptions chrome = light;
  chrome.headerPoints = 56;
  chrome.sideColumnPoints = 150;
  chrome.scrollbar = true;
  chrome.seed = 12;
  pages.push_back({"header56 rail scrollbar", chrome});
  DocumentOptions dark = light;
  dark.theme = support::Theme::dark;
  dark.headerPoints = 70;
  dark.scrollbar = true;
  dark.seed = 13;
  pages.push_back({"dark header70 scrollbar", dark});
  DocumentOptions hidpi = light;
  hidpi.deviceScale = 2.0;
  hidpi.widthPoints = 420;
  hidpi.headerPoints = 48;
  hidpi.minHeightPoints = 4200;
  hidpi.seed = 14;
  pages.push_back({"2x header48", hidpi});

  core::Log::Capture quiet;
  int sequences = 0;
  for (const Page& page : pages) {
    const Document doc = Document::render(page.options);
    const double scale = doc.deviceScale();
    const int viewport = static_cast<int>(800 * scale);
    const int visible = viewport - doc.headerHeight();
    // Fractions of what scrolls: short, long, up to 90 %, and a short last step.
    std::vector<int> steps;
    for (double f : {0.5, 0.9, 0.17, 0.75, 0.62, 0.9, 0.33, 0.08}) steps.push_back(static_cast<int>(visible * f));
    int start = 0;
    std::vector<int> offsets{start};
    for (int step : steps) offsets.push_back(offsets.back() + step);
    ASSERT_LE(offsets.back(), doc.maxOffset(viewport)) << page.name;
    const QImage expected = doc.expectedStitch(viewport, offsets);
    const QRect content = doc.contentRect(viewport);
    for (double factor : {1.0, 0.6, 1.6}) {
      SCOPED_TRACE(std::string(page.name) + ", tracking ×" + std::to_string(factor));
      std::vector<CapturedFrame> frames;
      for (std::size_t i = 0; i < offsets.size(); ++i) {
        CapturedFrame f;
        f.image = doc.frame(viewport, offsets[i]);
        f.scrollY = (offsets[i] - start) * factor / scale;
        f.timestamp = double(i);
        f.method = TrackMethod::cgEvent;
        f.injectedDelta = 0;
        frames.push_back(f);
      }
      const QImage result = CoordinateStitcher().stitch(frames, 800, {}, scale);
      EXPECT_TRUE(support::rowsIdentical(result, expected, content.left(), content.right() + 1));
      ++sequences;
    }
  }
  EXPECT_EQ(sequences, 12);
}

TEST(FullReachMeasurementTest, UsesThePremeasuredTableOnlyForTheExactPair) {
  DocumentOptions page;
  page.minHeightPoints = 3000;
  const Document doc = Document::render(page);
  std::vector<int> offsets;
  const auto frames = capture(doc, 600, 100, {300, 300}, 1.0, &offsets);
  DeltaCache table;
  table[frames[1].timestamp] = {333, 0.01, frames[0].timestamp};         // used as it stands
  table[frames[2].timestamp] = {444, 0.01, frames[1].timestamp + 1e-9};  // another pair: ignored
  core::Log::Capture quiet;
  const FullReachMeasurement m = measureFramesFullReach(frames, table, 1.0);
  ASSERT_EQ(m.measured.size(), 3u);
  EXPECT_EQ(m.measured[1].measuredOffset, 333);
  EXPECT_EQ(m.measured[2].measuredOffset, 633);
}

}  // namespace
}  // namespace rollagram::stitch
