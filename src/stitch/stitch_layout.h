#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

#include "stitch/pair_measurement.h"
#include "stitch/records.h"
#include "stitch/static_regions.h"

namespace rollagram::stitch {

// Where every row of the joined image comes from.
//
// Frames joined by proven offsets form a part: one document in which each frame sits at the
// position of its first content row (frames that went back up sit above the first). Each document
// row is taken from one frame; between two overlapping frames the cut lies where both agree, in the
// middle of their overlap, away from the frame edges where toolkits draw passing shading. A fixed
// header is taken once from the first frame, a fixed footer once from the last. A join the pixels
// could not prove starts a new part below a separator band: nothing is guessed and nothing lost.
struct StitchLayout {
  struct Piece {
    int frame = 0;      // index into the frames
    int sourceRow = 0;  // first row of the frame copied
    int rows = 0;
    std::int64_t canvasRow = 0;
  };
  // A cut between two frames of a part, for the debug overlay.
  struct Cut {
    std::int64_t canvasRow = 0;
    int lowerFrame = 0;
    std::int64_t lowerPosition = 0;  // document position of the lower frame
    std::int64_t step = 0;           // its distance from the upper frame
  };

  int width = 0;
  std::int64_t height = 0;
  std::vector<Piece> pieces;             // in canvas order
  std::vector<std::int64_t> separators;  // first rows of the separator bands
  std::vector<UnverifiedJoin> unverifiedJoins;
  std::vector<Cut> cuts;
};

// How a frame joins the frames before it: measured against `anchor` (usually the frame just
// before; an earlier one when that join could not be proven but this one could).
struct FrameLink {
  int anchor = 0;
  PairMeasurement measurement;
};

// `links[i]` joins frame i to an earlier frame (links[0] is unused). The frames are premultiplied
// ARGB32 images of one size, the regions those of the whole capture.
StitchLayout layOutFrames(const std::vector<QImage>& frames, const std::vector<FrameLink>& links,
                          const StaticRegions& regions, const StitchingConfig& config);

struct Canvas {
  QImage image;                  // null when not even one row could be allocated
  std::int64_t omittedRows = 0;  // rows of the layout past the canvas
};

// The layout drawn, cut at the bottom to `maxBytes` (0: a share of the memory available now).
Canvas drawLayout(const std::vector<QImage>& frames, const StitchLayout& layout, std::int64_t maxBytes,
                  bool debugOverlay);

// ROLLAGRAM_STITCH_DEBUG=1, else the stitchDebug setting.
bool debugOverlayEnabled();

}  // namespace rollagram::stitch
