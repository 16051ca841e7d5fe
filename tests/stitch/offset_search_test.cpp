#include "stitch/offset_search.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <limits>
#include <opencv2/core.hpp>
#include <string>

#include "core/log.h"
#include "stitch/image_matrix.h"
#include "stitch/overlap_measurement.h"
#include "stitch/prediction_calibrator.h"
#include "stitch/static_regions.h"
#include "support/document_fixture.h"

namespace rollagram::stitch {
namespace {

using support::Document;
using support::DocumentOptions;
using support::Theme;

struct Page {
  const char* name;
  DocumentOptions options;
};

// Pages as a browser shows them: plain, with a fixed header, with a sticky side column and a
// scrollbar, dark, and at 2× scale.
std::vector<Page> pages() {
  std::vector<Page> list;
  DocumentOptions plain;
  plain.minHeightPoints = 5000;
  list.push_back({"plain", plain});
  DocumentOptions header = plain;
  header.headerPoints = 56;
  header.scrollbar = true;
  header.seed = 2;
  list.push_back({"header56+scrollbar", header});
  DocumentOptions rail = plain;
  rail.headerPoints = 40;
  rail.sideColumnPoints = 150;
  rail.scrollbar = true;
  rail.seed = 3;
  list.push_back({"header40+rail+scrollbar", rail});
  DocumentOptions dark = plain;
  dark.theme = Theme::dark;
  dark.headerPoints = 70;
  dark.seed = 4;
  list.push_back({"dark+header70", dark});
  DocumentOptions hidpi = plain;
  hidpi.deviceScale = 2.0;
  hidpi.headerPoints = 48;
  hidpi.scrollbar = true;
  hidpi.widthPoints = 480;
  hidpi.minHeightPoints = 3000;
  hidpi.seed = 5;
  list.push_back({"2x+header48", hidpi});
  return list;
}

// True when rows [top, top + count) of the image, between the given columns, are not one flat colour.
bool hasFeatures(const QImage& image, int top, int count, int left, int right) {
  const QImage band = image.copy(left, top, right - left, count).convertToFormat(QImage::Format_ARGB32);
  const QRgb first = band.pixel(0, 0);
  int differing = 0;
  for (int y = 0; y < band.height(); ++y) {
    for (int x = 0; x < band.width(); ++x) differing += band.pixel(x, y) != first;
  }
  return differing > band.width();  // more than a stray line
}

const Document& documentFor(const Page& page) {
  static std::map<std::string, Document> cache;
  auto it = cache.find(page.name);
  if (it == cache.end()) it = cache.emplace(page.name, Document::render(page.options)).first;
  return it->second;
}

// Every step from a short one to 90 % of the visible content, with predictions that are exact,
// absent, or off by the factors wheel tracking gives; each must be measured exactly.
TEST(OffsetSearchTest, FindsEveryStepTheOverlapShowsDespiteChromeAndBadPredictions) {
  core::Log::Capture quiet;
  int pairs = 0;
  int literalRight = 0;
  for (const Page& page : pages()) {
    const Document& doc = documentFor(page);
    const int viewport = static_cast<int>(800 * doc.deviceScale());
    const int visible = viewport - doc.headerHeight();
    const int start = doc.maxOffset(viewport) / 3;
    for (double fraction : {0.15, 0.4, 0.62, 0.75, 0.9}) {
      const int step = static_cast<int>(visible * fraction);
      if (visible - step < kMinOverlapRows + 4) continue;  // not enough shared rows to see
      const QImage earlier = doc.frame(viewport, start);
      const QImage later = doc.frame(viewport, start + step);
      ASSERT_FALSE(later.isNull());
      const cv::Mat a = grayMatrix(earlier);
      const cv::Mat b = grayMatrix(later);
      const StaticRegions statics = detectStaticRegions({a, b});
      // Shared rows that are blank cannot show the step; then the tracked distance is kept.
      const bool measurable = hasFeatures(later, doc.headerHeight(), visible - step, doc.sideColumnWidth(),
                                          doc.frameWidth() - doc.scrollbarWidth());
      // Wherever the original search is right, the full-range one gives the same answer.
      for (int prediction : {step, static_cast<int>(step * 0.6), static_cast<int>(step * 1.6)}) {
        const OffsetMeasurement literal = measureOffset(a, b, prediction, SadKernel::literal);
        if (literal.offset == step) {
          OffsetSearchOptions options;
          options.prediction = prediction;
          EXPECT_EQ(searchOffset(a, b, statics, options).offset, literal.offset)
              << page.name << " step " << step << " prediction " << prediction;
          ++literalRight;
        }
      }
      for (double factor : {1.0, 0.0, 0.6, 1.6}) {
        for (bool trusted : {false, true}) {
          SCOPED_TRACE(std::string(page.name) + " step " + std::to_string(step) + " prediction ×" +
                       std::to_string(factor) + (trusted ? " trusted" : ""));
          OffsetSearchOptions options;
          options.prediction = static_cast<int>(step * factor);
          options.predictionTrusted = trusted;
          const OffsetSearchResult r = searchOffset(a, b, statics, options);
          if (measurable) {
            EXPECT_EQ(r.offset, step);
            EXPECT_LT(r.confidence, 0.3);
          } else if (options.prediction > 0) {
            EXPECT_EQ(r.offset, options.prediction);
          }
          ++pairs;
        }
      }
    }
  }
  EXPECT_GT(pairs, 0);
  EXPECT_GT(literalRight, 0);
}

// Tracked positions far off the content give predictions anywhere in the int range (the stitch
// command accepts any finite position); the window around them must not overflow.
TEST(OffsetSearchTest, PredictionsAtTheEndsOfTheIntRangeStillMeasureTheStep) {
  core::Log::Capture quiet;
  const Document& doc = documentFor(pages().front());
  const int step = 120;
  const cv::Mat a = grayMatrix(doc.frame(600, 900));
  const cv::Mat b = grayMatrix(doc.frame(600, 900 + step));
  const StaticRegions statics = detectStaticRegions({a, b});
  for (int prediction : {std::numeric_limits<int>::max(), std::numeric_limits<int>::max() - 1,
                         std::numeric_limits<int>::min(), std::numeric_limits<int>::min() + 1}) {
    for (bool skipLocal : {false, true}) {
      OffsetSearchOptions options;
      options.prediction = prediction;
      options.skipLocal = skipLocal;
      EXPECT_EQ(searchOffset(a, b, statics, options).offset, step) << prediction << (skipLocal ? " skipLocal" : "");
    }
  }
}

// Frames a few pixels wide (a narrow capture, or images given to the stitch command) have no
// quarter-size version; the search still answers.
TEST(OffsetSearchTest, FramesTooNarrowForTheCoarsePassAreStillSearched) {
  core::Log::Capture quiet;
  for (int width : {1, 2, 3, 4, 6}) {
    cv::Mat content(400, width, CV_8U);
    cv::randu(content, 0, 256);
    const cv::Mat a = content.rowRange(0, 300).clone();
    const cv::Mat b = content.rowRange(37, 337).clone();
    OffsetSearchOptions options;  // no prediction: only the whole-range search can find the step
    OffsetSearchResult r;
    ASSERT_NO_THROW(r = searchOffset(a, b, detectStaticRegions({a, b}), options)) << width;
    if (width >= 4) EXPECT_EQ(r.offset, 37) << width;
  }
}

TEST(StaticRegionsTest, FindsHeaderRailAndFooterByTheirExactSize) {
  DocumentOptions options;
  options.headerPoints = 63;
  options.sideColumnPoints = 120;
  options.minHeightPoints = 3000;
  const Document doc = Document::render(options);
  const int viewport = 600;
  std::vector<cv::Mat> grays;
  for (int offset : {100, 400, 700, 1000}) grays.push_back(grayMatrix(doc.frame(viewport, offset)));
  const StaticRegions r = detectStaticRegions(grays);
  EXPECT_EQ(r.top, doc.headerHeight());
  ASSERT_FALSE(r.movingColumns.empty());
  EXPECT_GE(r.movingColumns.front().first, doc.sideColumnWidth());
  EXPECT_FALSE(r.allStatic());
}

TEST(StaticRegionsTest, IdenticalFramesAreAllStaticAndSearchSaysNoMovement) {
  const Document doc = Document::render(DocumentOptions{});
  const cv::Mat a = grayMatrix(doc.frame(500, 300));
  const StaticRegions r = detectStaticRegions({a, a.clone()});
  EXPECT_TRUE(r.allStatic());
  core::Log::Capture log;
  const OffsetSearchResult result = searchOffset(a, a, r, {});
  EXPECT_EQ(result.outcome, OffsetSearchResult::Outcome::staticFrame);
  EXPECT_EQ(result.offset, 0);
  EXPECT_EQ(result.confidence, 0);
  EXPECT_TRUE(log.contains("[rollagram] SAD: static frame (norm=0.00), offset=0"));
}

// A footer fixed at the bottom of the window must not be mistaken for content either.
TEST(StaticRegionsTest, FixedFooterIsFoundAndLeftOut) {
  const Document doc = Document::render(DocumentOptions{});
  auto withFooter = [](QImage frame) {
    QPainter p(&frame);
    p.fillRect(QRect(0, frame.height() - 37, frame.width(), 37), QColor(30, 60, 200));
    p.setPen(Qt::white);
    p.drawText(QRect(0, frame.height() - 37, frame.width(), 37), Qt::AlignCenter, "Cookie settings");
    return frame;
  };
  const QImage earlier = withFooter(doc.frame(700, 500));
  const QImage later = withFooter(doc.frame(700, 900));
  const cv::Mat a = grayMatrix(earlier);
  const cv::Mat b = grayMatrix(later);
  const StaticRegions statics = detectStaticRegions({a, b});
  // At least the footer; blank rows just above it that happen to match are harmless.
  EXPECT_GE(statics.bottom, 37);
  EXPECT_LE(statics.bottom, 45);
  core::Log::Capture quiet;
  EXPECT_EQ(searchOffset(a, b, statics, {}).offset, 400);
  EXPECT_EQ(detectStaticFooter({bgraView(earlier), bgraView(later)}), statics.bottom);
}

TEST(OffsetSearchTest, RepeatedRowsAreReportedAsTiesAndThePredictionDecides) {
  // A table of identical rows, 24 rows apart, filling the whole frame.
  QImage tall(400, 3000, QImage::Format_ARGB32_Premultiplied);
  tall.fill(Qt::white);
  QPainter p(&tall);
  for (int y = 0; y < tall.height(); y += 24) {
    p.fillRect(QRect(10, y + 4, 380, 14), QColor(200, 210, 230));
    p.fillRect(QRect(20, y + 8, 120, 6), QColor(40, 40, 40));
  }
  p.end();
  const cv::Mat a = grayMatrix(tall.copy(0, 100, 400, 500));
  // 250 is no multiple of the row pitch, so the frames differ in place, yet every offset that
  // is 250 less whole rows matches just as well.
  const cv::Mat b = grayMatrix(tall.copy(0, 100 + 250, 400, 500));
  const StaticRegions statics = detectStaticRegions({a, b});
  core::Log::Capture quiet;
  OffsetSearchOptions options;
  options.prediction = 240;
  const OffsetSearchResult r = searchOffset(a, b, statics, options);
  EXPECT_TRUE(r.ambiguous());
  EXPECT_EQ(r.offset, 250);
  // A prediction off by less than half the pitch picks the right repeat.
  options.prediction = 170;
  EXPECT_EQ(searchOffset(a, b, statics, options).offset, 178);
  EXPECT_EQ(chooseAmong(r.ties, 0), r.ties.front().offset);
  EXPECT_EQ(chooseAmong(r.ties, 0), r.ties.front().offset);
}

TEST(PredictionCalibratorTest, LearnsTheRatioFromDistinctMeasurementsOnly) {
  PredictionCalibrator calibrator;
  EXPECT_FALSE(calibrator.isCalibrated());
  EXPECT_DOUBLE_EQ(calibrator.predict(300), 300);
  calibrator.observe(300, 480, 0.9);  // not distinct: ignored
  calibrator.observe(0, 480, 0.0);    // no prediction: ignored
  calibrator.observe(300, 0, 0.0);    // no movement: ignored
  EXPECT_FALSE(calibrator.isCalibrated());
  calibrator.observe(300, 480, 0.01);
  calibrator.observe(300, 483, 0.02);
  calibrator.observe(300, 120, 0.05);  // one outlier does not move the median far
  EXPECT_TRUE(calibrator.isCalibrated());
  EXPECT_NEAR(calibrator.ratio(), 1.6, 1e-9);
  EXPECT_NEAR(calibrator.predict(200), 320, 1e-9);
}

}  // namespace
}  // namespace rollagram::stitch
