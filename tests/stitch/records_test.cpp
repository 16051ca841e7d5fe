#include <gtest/gtest.h>

#include "stitch/opencv_stitcher_bridge.h"
#include "stitch/records.h"
#include "support/text_language.h"

namespace rollagram::stitch {
namespace {

TEST(StitcherErrorTest, DescriptionsInEnglishAndInSimplifiedChinese) {
  const struct {
    StitcherError error;
    QString english;
    QString chinese;
  } cases[] = {
      {StitcherError::insufficientImages(1), "At least 2 images are needed; 1 given",
       QStringLiteral("需要至少 2 张图像，实际提供 1 张")},
      {StitcherError::insufficientFeatures(12, 30), "Too few feature matches: 12 < threshold 30",
       QStringLiteral("特征匹配数不足：12 < 阈值 30")},
      {StitcherError::openCVError(-215, QStringLiteral("Assertion failed")), "OpenCV error [-215]: Assertion failed",
       QStringLiteral("OpenCV 错误 [-215]: Assertion failed")},
      // A message that looks like a placeholder is kept as it is.
      {StitcherError::openCVError(7, QStringLiteral("bad %1 arg")), "OpenCV error [7]: bad %1 arg",
       QStringLiteral("OpenCV 错误 [7]: bad %1 arg")},
      {StitcherError::homographyFailed(), "The homography could not be computed (RANSAC failed)",
       QStringLiteral("无法计算单应性矩阵（RANSAC 失败）")},
      {StitcherError::noOverlap(), "No overlap was found between the two images",
       QStringLiteral("两张图像之间未检测到重叠区域")},
      {StitcherError::protectedContent(), "The content is DRM-protected and cannot be captured",
       QStringLiteral("内容受 DRM 保护，无法捕获")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.description(), c.english);
  const ::rollagram::test::ScopedTextLanguage chinese({"zh_CN"});
  for (const auto& c : cases) EXPECT_EQ(c.error.description(), c.chinese);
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
