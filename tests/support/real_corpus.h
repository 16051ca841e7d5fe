#pragma once

#include <QImage>
#include <QString>
#include <string>
#include <vector>

// A corpus of real scrolling captures: frames of a fixed screen region grabbed while a real
// application scrolls one of our documents, with the truth taken from the same application (the
// same document in a window tall enough to show all of it, grabbed in one piece) and the true
// offset of every frame (the page's own scroll position read back, or for terminals and viewers
// the exact place of the frame's rows in the truth). Each sequence starts its own Xvfb.

namespace rollagram::support {

struct CorpusSequence {
  std::string name;
  std::string application;  // what rendered it, e.g. "chromium 2x", "xterm"
  std::vector<QImage> frames;
  // Device pixels: row r >= staticTop of frame k shows truth row offsets[k] + r. Starts at 0.
  std::vector<int> offsets;
  QImage truth;          // the whole document, header once at the top
  QImage expected;       // the truth rows the frames cover: [0, offsets.back() + frame height)
  int contentBegin = 0;  // the columns that can be compared: no scrollbar, no fixed side rail
  int contentEnd = 0;
  int staticTop = 0;               // rows of a fixed header (and its shadow) at the top of every frame
  double scale = 1;                // device pixels per point
  std::vector<std::string> notes;  // what the build saw that a reader should know
  double buildSeconds = 0;

  int frameHeight() const { return frames.empty() ? 0 : frames.front().height(); }
  std::vector<int> steps() const;
};

// Every sequence the corpus can build, e.g. "chromium-docs-1x", "xterm-log", "mupdf-pdf".
std::vector<std::string> corpusSequenceNames();

// Builds one sequence from scratch (its own Xvfb and application). False with the reason when
// the application is missing or misbehaves; the corpus is checked on the way (every frame equals
// the truth at its offset below the header band), so a true result is a trustworthy corpus.
bool buildCorpusSequence(const std::string& name, CorpusSequence* sequence, std::string* error);

// Writes frame-NN.png, truth.png, expected.png and offsets.txt into `directory`.
bool saveCorpusSequence(const CorpusSequence& sequence, const QString& directory);

// Irregular scroll steps for a frame whose scrolling content is `contentHeight` pixels tall: from a
// few rows to 90 % of it, in multiples of `unit` (a text line for terminals, 1 elsewhere).
std::vector<int> irregularSteps(int contentHeight, int unit, int count);

// Where the frame's rows [fromRow, height) appear in `truth` (columns [columnBegin, columnEnd)):
// every row offset at which they match exactly, at most `limit` of them.
std::vector<int> findInTruth(const QImage& frame, const QImage& truth, int fromRow, int columnBegin, int columnEnd,
                             int limit = 2);

}  // namespace rollagram::support
