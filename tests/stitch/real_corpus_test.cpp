// The stitcher on real captures: frames grabbed from real applications (Chromium and Firefox at
// 1x and 2x, xterm, less, mupdf) while they scroll our documents, joined without positions and
// with tracked positions that are off by a factor, and compared row by row with the truth the
// same application shows in a window tall enough for the whole document.
//
// Frames, truth, expected image and every result go to test-output/corpus/<sequence>/.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "stitch/coordinate_stitcher.h"
#include "support/real_corpus.h"
#include "support/row_comparison.h"

namespace rollagram::stitch {
namespace {

using support::CorpusSequence;

struct StitchRun {
  const char* name;
  double positionFactor;  // 0: no positions at all
};

constexpr StitchRun kRuns[] = {{"none", 0}, {"x0.6", 0.6}, {"x1.0", 1.0}, {"x1.6", 1.6}};

std::vector<CapturedFrame> framesFor(const CorpusSequence& s, const StitchRun& run) {
  std::vector<CapturedFrame> frames;
  for (size_t k = 0; k < s.frames.size(); ++k) {
    CapturedFrame frame;
    frame.image = s.frames[k];
    frame.timestamp = 10.0 + 0.2 * static_cast<double>(k);
    if (run.positionFactor > 0) {
      frame.scrollY = s.offsets[k] * run.positionFactor / s.scale;
      frame.method = TrackMethod::cgEvent;
    }
    frames.push_back(frame);
  }
  return frames;
}

std::string joined(const std::vector<int>& values) {
  std::string text;
  for (int v : values) text += (text.empty() ? "" : ",") + std::to_string(v);
  return text;
}

// One line per sequence, also collected for a table over every sequence the program ran.
std::vector<std::string>& tableRows() {
  static std::vector<std::string> rows;
  return rows;
}

std::string tableHeader() {
  char line[256];
  std::snprintf(line, sizeof line, "%-18s %6s %9s %9s %8s  %-10s %-10s %-10s %-10s %6s %6s", "sequence", "frames",
                "frame", "steps", "expected", "none", "x0.6", "x1.0", "x1.6", "build", "stitch");
  return line;
}

class TablePrinter : public ::testing::Environment {
 public:
  void TearDown() override {
    if (tableRows().size() < 2) return;
    std::printf("\nreal corpus, every sequence:\n%s\n", tableHeader().c_str());
    for (const std::string& row : tableRows()) std::printf("%s\n", row.c_str());
  }
};

[[maybe_unused]] ::testing::Environment* const kTable = ::testing::AddGlobalTestEnvironment(new TablePrinter);

class RealCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(RealCorpus, StitchesEveryContentRowOnceInOrder) {
  CorpusSequence s;
  std::string error;
  const bool built = support::buildCorpusSequence(GetParam(), &s, &error);
  // Saved also when the build failed: what the application showed is the first thing to look at.
  const QString out = QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR "/corpus/") + QString::fromStdString(GetParam());
  EXPECT_TRUE(support::saveCorpusSequence(s, out)) << out.toStdString();
  ASSERT_TRUE(built) << GetParam() << ": " << error;

  // Per run: exact or not, and the height of the result.
  std::vector<std::string> verdicts;
  std::vector<std::string> failures;
  QElapsedTimer stitchTimer;
  stitchTimer.start();
  for (const StitchRun& run : kRuns) {
    const StitchResult stitched = CoordinateStitcher().stitch(framesFor(s, run), DeltaCache{}, s.scale);
    const QImage& result = stitched.image;
    result.save(QDir(out).filePath(QStringLiteral("result-%1.png").arg(QString::fromLatin1(run.name))));
    const ::testing::AssertionResult match = support::rowsIdentical(result, s.expected, s.contentBegin, s.contentEnd);
    verdicts.push_back(result.isNull() ? std::string("null")
                                       : (match ? "yes " : "no ") + std::to_string(result.height()));
    if (!match) failures.push_back(std::string(run.name) + ": " + (result.isNull() ? "no image" : match.message()));
    if (!stitched.unverifiedJoins.empty())
      failures.push_back(std::string(run.name) + ": " + std::to_string(stitched.unverifiedJoins.size()) +
                         " joins reported unproven");
  }
  const double stitchSeconds = static_cast<double>(stitchTimer.elapsed()) / 1000.0;

  const std::vector<int> steps = s.steps();
  const std::string frameSize = std::to_string(s.frames.front().width()) + "x" + std::to_string(s.frameHeight());
  const std::string stepRange = std::to_string(*std::min_element(steps.begin(), steps.end())) + ".." +
                                std::to_string(*std::max_element(steps.begin(), steps.end()));
  char row[256];
  std::snprintf(row, sizeof row, "%-18s %6zu %9s %9s %8d  %-10s %-10s %-10s %-10s %5.1fs %5.1fs", s.name.c_str(),
                s.frames.size(), frameSize.c_str(), stepRange.c_str(), s.expected.height(), verdicts[0].c_str(),
                verdicts[1].c_str(), verdicts[2].c_str(), verdicts[3].c_str(), s.buildSeconds, stitchSeconds);
  tableRows().push_back(row);
  std::printf("%s\n%s\n", tableHeader().c_str(), row);
  std::printf("  %s: frame %dx%d, scale %g, content columns %d..%d, static top %d, truth %d rows, expected %d rows\n",
              s.application.c_str(), s.frames.front().width(), s.frameHeight(), s.scale, s.contentBegin, s.contentEnd,
              s.staticTop, s.truth.height(), s.expected.height());
  std::printf("  steps: %s\n", joined(s.steps()).c_str());
  for (const std::string& note : s.notes) std::printf("  note: %s\n", note.c_str());

  std::ostringstream why;
  for (const std::string& failure : failures) why << "\n  " << failure;
  EXPECT_TRUE(failures.empty()) << s.name << " (" << s.application << ") is not content-exact:" << why.str();
}

std::string testName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Sequences, RealCorpus, ::testing::ValuesIn(support::corpusSequenceNames()), testName);

}  // namespace
}  // namespace rollagram::stitch
