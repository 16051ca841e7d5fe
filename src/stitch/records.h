#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

namespace rollagram::stitch {

// How a frame's scroll position was obtained.
enum class TrackMethod { ax, cgEvent, unknown };

// "AX API", "CGEvent", "Unknown".
QString trackMethodText(TrackMethod method);

// One frame of a scrolling capture. Positions are in screen points; the image is in pixels.
struct CapturedFrame {
  QImage image;
  double scrollY = 0;    // tracked scroll position, grows as the content moves up
  double timestamp = 0;  // unique per session; key of the premeasured table
  TrackMethod method = TrackMethod::unknown;
  double injectedDelta = 0;  // points of synthetic scrolling expected since the previous frame
};

// A frame placed at the distance (pixels) its content moved up relative to the first frame.
struct MeasuredFrame {
  QImage image;
  double measuredOffset = 0;
};

struct StitchingConfig {
  // A frame that shows fewer new rows than this since the last frame kept is left out of the
  // layout, unless leaving it out would leave its neighbours without overlap.
  int minStepRows = 80;
  // Largest canvas in bytes; 0: a share of the memory available when the stitch runs. Rows past
  // it are left out and counted in StitchResult::omittedRows.
  std::int64_t maxCanvasBytes = 0;
};

// Offset measured during capture between the frame keyed by its timestamp and its predecessor.
// Valid for a pair only when the earlier frame's timestamp equals prevTimestamp exactly.
struct DeltaEntry {
  double d = 0;     // pixels the content moved up; 0 with `verified`: it did not move
  double conf = 0;  // confidence as returned by the measurement
  double prevTimestamp = 0;
  bool verified = true;  // false: the pixels could not prove the join (d is meaningless)
};

// Premeasured offset table: frame timestamp -> entry.
using DeltaCache = std::map<double, DeltaEntry>;

// A join the pixels could not prove: the two frames are shown one below the other with a
// separator band between them instead of at a guessed overlap.
struct UnverifiedJoin {
  int earlierFrame = 0;  // indices into the frames handed to the stitcher
  int laterFrame = 0;
  int row = 0;  // first row of the separator band in the image

  bool operator==(const UnverifiedJoin&) const = default;
};

struct StitchResult {
  QImage image;
  double elapsedTime = 0;   // seconds; 0 for a provisional result
  int inputFrameCount = 0;  // frames handed to the stitcher, before compression
  std::vector<UnverifiedJoin> unverifiedJoins;
  // Rows past the largest canvas memory allows, left out at the bottom (0: nothing left out).
  std::int64_t omittedRows = 0;
};

// Error vocabulary of the stitching library. The coordinate stitcher itself never raises these.
class StitcherError {
 public:
  enum class Kind {
    insufficientImages,
    insufficientFeatures,
    openCVError,
    homographyFailed,
    noOverlap,
    protectedContent
  };

  static StitcherError insufficientImages(int provided);
  static StitcherError insufficientFeatures(int matchedInliers, int threshold);
  static StitcherError openCVError(std::int32_t status, const QString& message);
  static StitcherError homographyFailed();
  static StitcherError noOverlap();
  static StitcherError protectedContent();

  Kind kind() const { return kind_; }
  int provided() const { return provided_; }
  int matchedInliers() const { return matchedInliers_; }
  int threshold() const { return threshold_; }
  std::int32_t status() const { return status_; }
  const QString& message() const { return message_; }

  // The user-facing text.
  QString description() const;

  bool operator==(const StitcherError&) const = default;

 private:
  explicit StitcherError(Kind kind) : kind_(kind) {}

  Kind kind_;
  int provided_ = 0;
  int matchedInliers_ = 0;
  int threshold_ = 0;
  std::int32_t status_ = 0;
  QString message_;
};

}  // namespace rollagram::stitch
