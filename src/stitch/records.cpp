#include "stitch/records.h"

#include "core/texts.h"

namespace rollagram::stitch {

QString trackMethodText(TrackMethod method) {
  switch (method) {
    case TrackMethod::ax:
      return QStringLiteral("AX API");
    case TrackMethod::cgEvent:
      return QStringLiteral("CGEvent");
    case TrackMethod::unknown:
      break;
  }
  return QStringLiteral("Unknown");
}

StitcherError StitcherError::insufficientImages(int provided) {
  StitcherError e(Kind::insufficientImages);
  e.provided_ = provided;
  return e;
}

StitcherError StitcherError::insufficientFeatures(int matchedInliers, int threshold) {
  StitcherError e(Kind::insufficientFeatures);
  e.matchedInliers_ = matchedInliers;
  e.threshold_ = threshold;
  return e;
}

StitcherError StitcherError::openCVError(std::int32_t status, const QString& message) {
  StitcherError e(Kind::openCVError);
  e.status_ = status;
  e.message_ = message;
  return e;
}

StitcherError StitcherError::homographyFailed() { return StitcherError(Kind::homographyFailed); }
StitcherError StitcherError::noOverlap() { return StitcherError(Kind::noOverlap); }
StitcherError StitcherError::protectedContent() { return StitcherError(Kind::protectedContent); }

QString StitcherError::description() const {
  switch (kind_) {
    case Kind::insufficientImages:
      return core::L("stitchError.insufficientImages").arg(provided_);
    case Kind::insufficientFeatures:
      return core::L("stitchError.insufficientFeatures").arg(matchedInliers_).arg(threshold_);
    case Kind::openCVError:
      // Both filled in one pass so a message containing "%1" stays as written.
      return core::L("stitchError.openCV").arg(QString::number(status_), message_);
    case Kind::homographyFailed:
      return core::L("stitchError.homography");
    case Kind::noOverlap:
      return core::L("stitchError.noOverlap");
    case Kind::protectedContent:
      return core::L("stitchError.protected");
  }
  return {};
}

}  // namespace rollagram::stitch
