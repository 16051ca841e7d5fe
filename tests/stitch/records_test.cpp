#include <gtest/gtest.h>

#include "stitch/opencv_stitcher_bridge.h"
#include "stitch/records.h"

namespace rollagram::stitch {
namespace {

TEST(StitcherErrorTest, DescriptionsAreTheFixedTexts) {
  const struct {
    StitcherError error;
    QString text;
  } cases[] = {
      {StitcherError::insufficientImages(1), QStringLiteral("需要至少 2 张图像，实际提供 1 张")},
      {StitcherError::insufficientFeatures(12, 30), QStringLiteral("特征匹配数不足：12 < 阈值 30")},
      {StitcherError::openCVError(-215, QStringLiteral("Assertion failed")),
       QStringLiteral("OpenCV 错误 [-215]: Assertion failed")},
      // A message that looks like a placeholder is kept as it is.
      {StitcherError::openCVError(7, QStringLiteral("bad %1 arg")), QStringLiteral("OpenCV 错误 [7]: bad %1 arg")},
      {StitcherError::homographyFailed(), QStringLiteral("无法计算单应性矩阵（RANSAC 失败）")},
      {StitcherError::noOverlap(), QStringLiteral("两张图像之间未检测到重叠区域")},
      {StitcherError::protectedContent(), QStringLiteral("内容受 DRM 保护，无法捕获")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.description(), c.text);
}

TEST(RecordsTest, DefaultsAndTexts) {
  const StitchingConfig config;
  EXPECT_EQ(config.minStepRows, 80);
  EXPECT_EQ(config.maxCanvasBytes, 0);
  EXPECT_EQ(trackMethodText(TrackMethod::ax), "AX API");
  EXPECT_EQ(trackMethodText(TrackMethod::cgEvent), "CGEvent");
  EXPECT_EQ(trackMethodText(TrackMethod::unknown), "Unknown");
  EXPECT_STREQ(StitcherCore::version, "0.1.0");
  EXPECT_EQ(OpenCVStitcherBridge::openCVVersion(), "OpenCV 4.9.0");
  EXPECT_EQ(OpenCVStitcherWrapper::openCVVersion(), "OpenCV 4.9.0");
}

}  // namespace
}  // namespace rollagram::stitch
