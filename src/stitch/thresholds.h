#pragma once

// Every number the stitcher decides by, in one place. They are ratios between the candidates a
// measurement compares, or counts of rows and pixels of evidence; none is a distance in a unit
// that depends on the scale, the font or the theme of what was captured.

namespace rollagram::stitch::thresholds {

// --- What is compared -------------------------------------------------------------------------

// Columns of a frame are grouped into segments of at most this many pixels; a row of one segment
// is the unit of evidence (equal or not). Narrow enough that a scrollbar, a caret or an animated
// icon spoils only the segments it touches.
inline constexpr int kSegmentWidth = 64;

// A scroll indicator (scrollbar, overlay indicator) is a band at the left or right edge of the
// frame, at most this share of the width (and at least kIndicatorMinBand columns), whose columns
// change between frames but show only a few flat runs from top to bottom in every frame.
inline constexpr int kIndicatorBandDivisor = 16;
inline constexpr int kIndicatorMinBand = 8;
inline constexpr int kIndicatorMaxBand = 64;
// Value changes down one column of an indicator: track, thumb, their borders and arrow buttons.
inline constexpr int kIndicatorMaxTransitions = 16;

// Static column gaps narrower than this inside moving content stay part of it (text gutters).
inline constexpr int kMinStaticColumnRun = 16;

// --- Evidence from identical rows -------------------------------------------------------------

// Segment rows that occur more often than this in the earlier frame (a ruled line, a bullet) vote
// for no offset at all: they fit too many.
inline constexpr int kMaxRepeats = 16;
// Offsets the vote puts forward for exact checking.
inline constexpr int kVoteCandidates = 8;
// An offset (0: standing still) is proven by identical rows when at least half of the overlap's
// non-blank segment rows repeat exactly at it, ...
inline constexpr double kMinExactCoverage = 0.5;
// ... and the segment rows that agree and occur only once in the earlier frame (so they fit no
// other offset) outnumber the non-blank ones that disagree by at least this many, on at least this
// many pixel rows. Rows that repeat (a table's rows, ruled lines, blank rows) never prove an offset.
inline constexpr int kMinExactSegments = 12;
inline constexpr int kMinExactRows = 4;
// Within this share of the content rows from their top and bottom (at least kMinEdgeRows), a
// segment row that disagrees does not count against an offset: things drawn over the content in
// place live there (a header's shadow, a fading edge, a toolkit's shading after a scroll).
inline constexpr int kEdgeDivisor = 40;
inline constexpr int kMinEdgeRows = 2;
// Another proving offset whose coverage is within this of the best one's explains the pair as
// well: the pair is ambiguous. One clearly below is contradicted by its own mismatches.
inline constexpr double kCoverageTolerance = 0.15;
// A frame stood still when at least kMinExactCoverage of its non-blank rows are identical in place
// and no offset explains more than this share as well.
inline constexpr double kMaxRivalShare = 0.5;

// --- Evidence from differences (content that is redrawn, not copied, as it moves) -------------

// The best offset's mean difference must be at most this share of that of every offset at least
// kRivalDistance rows away — the near ones say the match is sharp (text that lines up, not blur
// that fits anywhere), the far ones that it is distinct — and of doing nothing (comparing in
// place); and each half of the overlap on its own must put its best at the same offset (within
// kAgreementRows).
inline constexpr double kMaxSadRivalShare = 0.5;
// Differences are compared over at least this share of the content rows: over a few rows, about
// anything matches.
inline constexpr int kMinSadOverlapDivisor = 8;
inline constexpr int kRivalDistance = 2;
inline constexpr int kAgreementRows = 1;

// --- Overlaps, steps and the canvas -----------------------------------------------------------

// Fewest rows two frames must share for a join to be measured at all.
inline constexpr int kMinOverlapRows = 8;
// Fewest rows of agreement kept on each side of a cut, away from the frame edges where toolkits
// draw transient shading.
inline constexpr int kCutMargin = 2;
// Height of the band that marks an unproven join in the result.
inline constexpr int kSeparatorRows = 8;
// Share of the memory available at the time of the stitch that one canvas may take.
inline constexpr double kCanvasMemoryShare = 0.5;

}  // namespace rollagram::stitch::thresholds
