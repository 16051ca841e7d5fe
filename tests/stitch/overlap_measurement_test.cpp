#include <gtest/gtest.h>

#include <limits>
#include <regex>

#include "core/log.h"
#include "frame_pairs.h"
#include "stitch/image_matrix.h"
#include "stitch/opencv_stitcher_bridge.h"
#include "stitch/overlap_measurement.h"

namespace rollagram::stitch {
namespace {

using Outcome = OffsetMeasurement::Outcome;
using core::Log;

const testing::FramePair& pairNamed(const std::string& name) {
  static const std::vector<testing::FramePair> pairs = testing::realLookingPairs();
  for (const auto& pair : pairs)
    if (pair.name == name) return pair;
  throw std::runtime_error("no pair " + name);
}

OffsetMeasurement measure(const QImage& earlier, const QImage& later, int prediction) {
  return measureOffset(grayMatrix(earlier), grayMatrix(later), prediction);
}

TEST(OverlapMeasurementTest, OutcomesOnRealLookingPairs) {
  const struct {
    std::string pair;
    Outcome outcome;
    int offset;
  } cases[] = {
      {"document, well predicted", Outcome::local, 240},
      {"HiDPI document", Outcome::local, 300},
      // The fixed header differs at every shifted offset, so even the true match is not distinct
      // enough to accept without the wide search.
      {"dark document with header and scrollbar", Outcome::chosenLocal, 180},
      {"noise, small move", Outcome::local, 25},
      // Found far outside the window around the prediction.
      {"document, prediction far off", Outcome::chosenWide, 320},
      {"noise, large move", Outcome::chosenWide, 200},
      // The coarse pass cannot reach offsets near the frame height: no movement is reported.
      {"noise, beyond the coarse reach", Outcome::nearStatic, 0},
      // The true offset is the window's last offset: the wide search must confirm it.
      {"document, best at window edge", Outcome::chosenLocal, 130},
      // Only the top three quarters are compared in place: a blinking caret below them is no motion.
      {"identical frames", Outcome::staticFrame, 0},
      {"near-static: caret blinks", Outcome::staticFrame, 0},
      {"flat", Outcome::staticFrame, 0},
      {"flat, slightly different", Outcome::staticFrame, 0},
      // A changed picture is motion in place, but no shifted match beats standing still.
      {"near-static: picture changed", Outcome::nearStatic, 0},
      // Nothing to compare: the prediction stands.
      {"tiny frames", Outcome::unmeasurable, 30},
  };
  for (const auto& c : cases) {
    const testing::FramePair& pair = pairNamed(c.pair);
    const OffsetMeasurement m = measure(pair.earlier, pair.later, pair.prediction);
    EXPECT_EQ(m.outcome, c.outcome) << c.pair;
    EXPECT_EQ(m.offset, c.offset) << c.pair;
    if (c.outcome == Outcome::staticFrame || c.outcome == Outcome::nearStatic) {
      EXPECT_EQ(m.confidence, 0) << c.pair;
    }
    if (c.outcome == Outcome::local) {
      EXPECT_LT(m.confidence, 0.3) << c.pair;
    }
  }
}

TEST(OverlapMeasurementTest, PerfectRepeatsNeverPassTheLocalTest) {
  // Stripes of period 20 match perfectly every 20 rows: best and second are both 0, so the local
  // confidence is 1 and the wide search runs; whatever wins is one of the perfect matches.
  const testing::FramePair& pair = pairNamed("repetitive stripes");
  const OffsetMeasurement m = measure(pair.earlier, pair.later, pair.prediction);
  EXPECT_NE(m.outcome, Outcome::local);
  EXPECT_EQ(m.localSad, 0);
  EXPECT_EQ(m.localSecondSad, 0);
  EXPECT_EQ(m.offset % 20, 10);
  EXPECT_EQ(m.confidence, 1.0);

  // Rows of a table that repeat every 26 rows defeat it the same way.
  const testing::FramePair& table = pairNamed("table of identical rows, odd width");
  const OffsetMeasurement t = measure(table.earlier, table.later, table.prediction);
  EXPECT_NE(t.outcome, Outcome::local);
  EXPECT_EQ(t.localSad, 0);
  EXPECT_EQ(t.localSecondSad, 0);
}

TEST(OverlapMeasurementTest, SmallMovesBelowTenRowsAreNotFound) {
  const testing::FramePair base = testing::documentPair(640, 480, 1.0, 5, 0, 9);
  const OffsetMeasurement m = measure(base.earlier, base.later, 5);
  EXPECT_TRUE(m.offset == 0 || m.offset >= 10) << m.offset;
}

TEST(OverlapMeasurementTest, LogLines) {
  {
    Log::Capture capture;
    const testing::FramePair& pair = pairNamed("identical frames");
    measure(pair.earlier, pair.later, 200);
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"[rollagram] SAD: static frame (norm=0.00), offset=0"});
  }
  {
    Log::Capture capture;
    const testing::FramePair& pair = pairNamed("document, well predicted");
    measure(pair.earlier, pair.later, 236);
    const auto lines = capture.texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0],
                                 std::regex(R"(\[rollagram\] SAD local: offset=240 SAD=\d+ conf=0\.\d{3} norm=\d+\.\d )"
                                            R"(\(coord=236 range=\[206,266\]\))")))
        << lines[0];
  }
  {
    // A prediction of 0 searches 10 … 30.
    Log::Capture capture;
    const testing::FramePair& pair = pairNamed("noise, small move");
    measure(pair.earlier, pair.later, 0);
    ASSERT_FALSE(capture.texts().empty());
    EXPECT_NE(capture.texts()[0].find("(coord=0 range=[10,30])"), std::string::npos) << capture.texts()[0];
  }
  {
    Log::Capture capture;
    const testing::FramePair& pair = pairNamed("document, prediction far off");
    measure(pair.earlier, pair.later, pair.prediction);
    const auto lines = capture.texts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\[rollagram\] SAD: offset=320 SAD=\d+ conf=\d\.\d{3} )"
                                                      R"(\(coord=60 local=\d+/\d+\.\d wide=320/\d+\.\d WIDE\))")))
        << lines[1];
  }
  {
    Log::Capture capture;
    const testing::FramePair& pair = pairNamed("near-static: picture changed");
    measure(pair.earlier, pair.later, pair.prediction);
    ASSERT_FALSE(capture.texts().empty());
    EXPECT_TRUE(
        std::regex_match(capture.texts().back(),
                         std::regex(R"(\[rollagram\] SAD: near-static \(staticNorm=\d+\.\d\d vs best=\d+\.\d\d\), )"
                                    R"(offset=0)")))
        << capture.texts().back();
  }
}

TEST(OverlapMeasurementTest, UnusableInputKeepsThePrediction) {
  const QImage frame = testing::solid(200, 300, qRgb(10, 20, 30));
  const struct {
    const char* name;
    QImage earlier, later;
  } cases[] = {
      {"empty", QImage(), frame},
      {"sizes differ", frame, testing::solid(200, 301, qRgb(10, 20, 30))},
      {"ten rows", testing::solid(200, 10, qRgb(0, 0, 0)), testing::solid(200, 10, qRgb(255, 255, 255))},
  };
  for (const auto& c : cases) {
    Log::Capture capture;
    double confidence = -1;
    EXPECT_EQ(OpenCVStitcherBridge::findActualOffset(c.earlier, c.later, 123, &confidence), 123) << c.name;
    EXPECT_EQ(confidence, 1.0) << c.name;
    EXPECT_TRUE(capture.texts().empty()) << c.name;
  }
}

TEST(OverlapMeasurementTest, EntryPointsAgree) {
  const testing::FramePair& pair = pairNamed("document, prediction far off");
  double confidence = -1;
  const int direct = OpenCVStitcherBridge::findActualOffset(pair.earlier, pair.later, 300, &confidence);
  EXPECT_EQ(direct, 320);
  EXPECT_EQ(OpenCVStitcherBridge::findActualOffset(pair.earlier, pair.later, 300, nullptr), direct);
  EXPECT_EQ(OpenCVStitcherWrapper::findActualOffset(pair.earlier, pair.later, 300), std::make_pair(direct, confidence));
  EXPECT_EQ(OpenCVStitcherBridge::findSeamRow(pair.earlier, pair.later, 300, 999), direct);
  EXPECT_EQ(OpenCVStitcherWrapper::findSeamRow(pair.earlier, pair.later, 300, 0), direct);
  // Any format is read as premultiplied ARGB32.
  EXPECT_EQ(OpenCVStitcherBridge::findActualOffset(pair.earlier.convertToFormat(QImage::Format_RGB888),
                                                   pair.later.convertToFormat(QImage::Format_RGB888), 300, nullptr),
            direct);
  // Predictions beyond the 32-bit range are clamped, not wrapped.
  const auto [offset, conf] =
      OpenCVStitcherWrapper::findActualOffset(pair.earlier, pair.later, std::numeric_limits<std::int64_t>::max());
  EXPECT_TRUE(offset == 0 || offset == 320) << offset;
}

// The thread's reused gray buffers follow the frame size from call to call.
TEST(OverlapMeasurementTest, ImageEntryPointReusesBuffersSafely) {
  for (const char* name : {"document, well predicted", "HiDPI document", "tiny frames", "document, well predicted"}) {
    const testing::FramePair& pair = pairNamed(name);
    EXPECT_EQ(measureImageOffset(pair.earlier, pair.later, pair.prediction),
              measure(pair.earlier, pair.later, pair.prediction))
        << name;
  }
  EXPECT_EQ(measureImageOffset(QImage(), QImage(), 77).offset, 77);
}

// The gray the search compares is 0.114·R + 0.587·G + 0.299·B of the premultiplied bytes.
TEST(OverlapMeasurementTest, GrayWeights) {
  const struct {
    QRgb colour;
    int gray;
  } cases[] = {{qRgb(255, 0, 0), 29}, {qRgb(0, 255, 0), 150}, {qRgb(0, 0, 255), 76}, {qRgb(255, 255, 255), 255}};
  for (const auto& c : cases) {
    const cv::Mat gray = grayMatrix(testing::solid(4, 4, c.colour));
    EXPECT_EQ(int(gray.at<uchar>(0, 0)), c.gray) << std::hex << c.colour;
  }
}

}  // namespace
}  // namespace rollagram::stitch
