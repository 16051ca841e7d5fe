#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/real_apps.h"
#include "support/xvfb_server.h"

// The built rollagram capturing real applications on a private X server, each showing a document
// of ours, with the truth taken from the same application: the whole document shown at once (a
// window tall enough for all of it), and where the capture region's rows lie in it.

namespace rollagram::e2e {

enum class WindowManager { none, openbox };
const char* windowManagerName(WindowManager manager);

// One run of `rollagram capture`.
struct CaptureRun {
  int status = -1;
  QString err;  // standard error, diagnostic lines included
  QImage image;
  double seconds = 0;         // from the start of the program to its exit
  int frames = 0;             // frames the capture kept for the stitcher
  int unproven = 0;           // "warning:" lines, one per join the pixels could not prove
  QStringList modes;          // auto-scroll modes whose steps kept frames, in order of first use
  std::vector<int> bandRows;  // result rows where the striped band of an unproven join starts
};

// The document as the application shows it all at once, cut to the capture region's columns and
// starting with the row the region shows at the top of the document.
struct Truth {
  QImage image;
  int columnBegin = 0;  // region columns that are content (no scrollbar, no fixed side rail)
  int columnEnd = -1;
  int endOffset = 0;  // truth row the region's first row shows at the end of the document
  int staticTop = 0;  // rows of a fixed header at the top of the region, shown once at the truth's top
  // Rows at the region's top where a scrolled view leaves out the ink of the line above it (Qt's
  // plain text view paints only the lines that start in view; the tall window paints all). They
  // are left out where the region's place is looked up, not where a result is compared.
  int clippedTop = 0;

  int columnLimit() const { return columnEnd < 0 ? image.width() : columnEnd; }
  // The truth rows a capture from the top to the end must give.
  QImage expected(int regionHeight) const;
};

// One row of the table the tests print.
struct TableRow {
  std::string application;
  std::string mode;
  int frames = 0;
  int rows = 0;      // of the result
  int trueRows = 0;  // of the truth it must equal
  bool exact = false;
  int unproven = 0;
  double seconds = 0;
};

// Prints the row with a header to stdout and appends it to test-output/real-app-captures.txt.
void report(const TableRow& row);

// A private X server (optionally with openbox), its test client, and a folder for files.
class Scene {
 public:
  ~Scene();
  bool start(const QSize& screen, WindowManager manager, std::string* error);
  const std::string& display() const { return display_; }
  testing::XDriver& x() { return x_; }
  QString path(const QString& name) const { return dir_.filePath(name); }
  WindowManager windowManager() const { return manager_; }

  // Runs `rollagram capture --region … --scrolling OPTIONS -o NAME.png` and waits for it. With
  // `whileRunning` (a manual capture), that runs once the capture holds its first frame and the
  // program is sent SIGTERM after it.
  CaptureRun capture(const QRect& region, const QStringList& options, const QString& name,
                     const std::function<void()>& whileRunning = {});

 private:
  testing::XvfbServer server_;
  testing::XDriver x_;
  testing::RealApp openbox_;
  std::string display_;
  WindowManager manager_ = WindowManager::none;
  QTemporaryDir dir_;
};

// An application window set up for capturing: the region, the truth, and how the application
// itself moves its view to either end of the document.
struct Target {
  std::string application;  // for the table
  QRect region;
  Truth truth;
  std::function<void()> toTop;
  std::function<void()> toEnd;
  // Joins the application gives no evidence for: a viewer that shows one page at a time jumps from
  // one page's end to the next one's top. Each is an unproven join, shown as the striped band the
  // program names; nothing else may differ.
  int pageBreaks = 0;
};

// Waits until the region shows the truth at `offset` (the application has finished moving there).
::testing::AssertionResult showsTruthAt(Scene& scene, const Target& target, int offset, int timeoutMs = 10000);

// Moves the view to the end and records where that is in the truth; then back to the top.
::testing::AssertionResult measureEnd(Scene& scene, Target& target);

enum class CaptureMode { autoScroll, manual, fromTop };

// One capture of the target in that mode from its starting place (the top; the end for Capture
// from Top), compared with the truth and reported in the table. A manual capture is scrolled by
// scrollLikeAPerson.
void captureAndCompare(Scene& scene, const Target& target, CaptureMode mode);

// Whether the image shows anything but one colour.
bool hasInk(const QImage& image);

// Where `grab` (region-sized) lies in the truth: the one row offset at which every row matches in
// the content columns; nothing when it matches nowhere or at more than one offset.
std::optional<int> locate(const QImage& grab, const Truth& truth);

// Compares a result with the expected rows in the content columns (the striped bands of unproven
// joins, at the rows the program named, are taken out first when `withoutBands`).
::testing::AssertionResult matchesTruth(const CaptureRun& run, const Truth& truth, int regionHeight,
                                        bool withoutBands = false);

// Wheel clicks down at a person's pace, now and then a click or two back up, until the region
// has stopped changing.
void scrollLikeAPerson(testing::XDriver& x, const QRect& region);

// Auto-scroll's modes as the table shows them: "auto wheel", "auto keys", "auto wheel+keys".
std::string autoModeName(const CaptureRun& run);

}  // namespace rollagram::e2e
