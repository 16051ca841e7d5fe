#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

namespace rollagram::support {

// A long, real-looking document (headings, paragraphs, code, tables with identical rows, pictures,
// lists, blank stretches) rendered with Qt's text engine, plus the screen "chrome" around it: a
// fixed header band, a sticky side column and a scrollbar. Everything is deterministic for a given
// set of options (fixed DejaVu fonts, a fixed pseudo-random sequence), so tests can cut frames at
// known scroll offsets and know exactly which pixel rows an ideal stitch contains.
//
// All geometry given to and returned from a Document is in device pixels, the unit frames are
// measured in; deviceScale() converts to points (pixels = points × deviceScale).

enum class Theme { light, dark };

struct DocumentOptions {
  int widthPoints = 640;       // width of a frame, chrome included
  int minHeightPoints = 4000;  // the content grows block by block until it is at least this tall
  Theme theme = Theme::light;
  double deviceScale = 1.0;  // 2.0 renders everything at twice the pixel size
  int headerPoints = 0;      // fixed band at the top of every frame (0 = none)
  int sideColumnPoints = 0;  // sticky column at the left, below the header (0 = none)
  bool scrollbar = false;    // a scrollbar at the right whose thumb follows the scroll offset
  std::uint32_t seed = 1;    // chooses the mix and order of blocks
  // Runs of identical rows are what makes overlap search ambiguous: identical table body rows
  // (26 points each) and blank stretches.
  int minTableRows = 8;
  int maxTableRows = 18;
  int minBlankPoints = 120;
  int maxBlankPoints = 360;
};

// The kinds of blocks a document is made of, with where each ended up (content pixel rows).
enum class BlockKind { heading, paragraph, code, table, picture, list, blank };

struct Block {
  BlockKind kind;
  int top;     // first content row
  int height;  // rows
};

class Document {
 public:
  // Renders the whole document once; frames are cut from it afterwards without painting text.
  // Needs a QGuiApplication; one is created (offscreen) if the process has none.
  static Document render(const DocumentOptions& options);

  const DocumentOptions& options() const { return options_; }
  double deviceScale() const { return options_.deviceScale; }

  // The scrolling content alone, as tall as the whole document.
  const QImage& content() const { return content_; }
  const std::vector<Block>& blocks() const { return blocks_; }

  int frameWidth() const;                                // pixels
  int headerHeight() const { return header_.height(); }  // pixels, 0 without a header
  int sideColumnWidth() const;                           // pixels, 0 without one
  int scrollbarWidth() const;                            // pixels, 0 without one

  // Where the content shows inside a frame of the given height (x, y, width, height in pixels).
  QRect contentRect(int viewportHeight) const;
  // Largest scroll offset a viewport of this height can reach (the content's last row at its bottom).
  int maxOffset(int viewportHeight) const;

  // The frame a screen shows at scroll offset `offset` (content row shown at the top of the content
  // area): header and side column composited over the scrolled content, scrollbar at its position.
  // A null image when the offset is outside 0 … maxOffset(viewportHeight).
  QImage frame(int viewportHeight, int offset) const;
  std::vector<QImage> frames(int viewportHeight, const std::vector<int>& offsets) const;

  // The ideal join of the frames at `offsets` (ascending): the header once at the top, then every
  // content row from offsets.front() to offsets.back() + visible height exactly once. Side column and
  // scrollbar rows come from the earliest frame that shows the row (as when each frame adds only the
  // rows it newly reveals); rows no frame shows (a step larger than the visible height) have the
  // document rows and a blank chrome. A null image for offsets out of order or out of range.
  QImage expectedStitch(int viewportHeight, const std::vector<int>& offsets) const;

  QColor background() const;

 private:
  DocumentOptions options_;
  QImage content_;
  QImage header_;      // frameWidth × headerHeight
  QImage sideColumn_;  // sideColumnWidth × (tall enough for any viewport)
  std::vector<Block> blocks_;

  void drawScrollbar(QImage& frame, int viewportHeight, int offset) const;
};

}  // namespace rollagram::support
