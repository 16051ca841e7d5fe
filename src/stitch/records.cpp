#include "stitch/records.h"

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
      return QStringLiteral("需要至少 2 张图像，实际提供 %1 张").arg(provided_);
    case Kind::insufficientFeatures:
      return QStringLiteral("特征匹配数不足：%1 < 阈值 %2").arg(matchedInliers_).arg(threshold_);
    case Kind::openCVError:
      // Concatenated rather than arg()-substituted so a message containing "%1" stays as written.
      return QStringLiteral("OpenCV 错误 [") + QString::number(status_) + QStringLiteral("]: ") + message_;
    case Kind::homographyFailed:
      return QStringLiteral("无法计算单应性矩阵（RANSAC 失败）");
    case Kind::noOverlap:
      return QStringLiteral("两张图像之间未检测到重叠区域");
    case Kind::protectedContent:
      return QStringLiteral("内容受 DRM 保护，无法捕获");
  }
  return {};
}

}  // namespace rollagram::stitch
