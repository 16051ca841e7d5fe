#pragma once

#include <QImage>
#include <opencv2/core/mat.hpp>

#include "stitch/row_signatures.h"
#include "stitch/static_regions.h"

namespace rollagram::stitch {

// What two frames of one region, taken one after the other, prove about how their content moved.
struct PairMeasurement {
  enum class Kind {
    moved,       // the content moved by `offset` rows, and the overlap shows it
    still,       // the content did not move (what changed in place is local: a caret, a prompt)
    unverified,  // the pixels cannot tell (no overlap, a featureless or repetitive overlap, other content)
  };
  enum class Evidence {
    none,
    identicalRows,  // rows repeat exactly at the offset (or in place)
    differences,    // redrawn content: the offset's differences are far below every other offset's
  };

  Kind kind = Kind::unverified;
  Evidence evidence = Evidence::none;
  // Rows the content moved up: row r of the later frame shows row r + offset of the earlier one.
  // Negative when it moved down (scrolled back up). 0 unless moved.
  int offset = 0;
  // How distinct the result is: the best rival's score ÷ the result's (smaller is more distinct);
  // 0 for still, 1 when unverified.
  double confidence = 1.0;

  bool verified() const { return kind != Kind::unverified; }
  bool operator==(const PairMeasurement&) const = default;
};

// A frame ready for measuring: its pixels and its row signatures under one set of regions.
struct PreparedFrame {
  QImage image;  // premultiplied ARGB32 (owns the pixels the views below point into)
  cv::Mat bgra;
  RowSignatures signatures;

  PreparedFrame() = default;
  PreparedFrame(const QImage& image, const StaticRegions& regions, const ColumnRuns& segments);
};

// Measures a pair prepared under `regions`. `prediction` (rows, 0 when unknown) only decides where
// the search of redrawn content looks first. Writes one diagnostic line when `log`.
PairMeasurement measurePair(const PreparedFrame& earlier, const PreparedFrame& later, const StaticRegions& regions,
                            const ColumnRuns& segments, int prediction, bool log = true);

// Two images on their own (equal sizes; any format): regions from the pair itself.
PairMeasurement measureImagePair(const QImage& earlier, const QImage& later, int prediction, bool log = true);

}  // namespace rollagram::stitch
