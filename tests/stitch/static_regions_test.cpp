#include "stitch/static_regions.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "stitch/image_matrix.h"
#include "support/document_fixture.h"
#include "text_frames.h"

namespace rollagram::stitch {
namespace {

using support::Document;
using support::DocumentOptions;

std::vector<cv::Mat> views(const std::vector<QImage>& images) {
  std::vector<cv::Mat> out;
  for (const QImage& image : images) out.push_back(bgraView(image));
  return out;
}

// A header, a side rail, a scrollbar whose thumb runs through the header rows, and a footer: each
// found by its exact size, the scrollbar as an indicator that is never compared.
TEST(StaticRegionsTest, FindsHeaderRailFooterAndScrollbarByTheirExactSize) {
  DocumentOptions options;
  options.headerPoints = 63;
  options.sideColumnPoints = 120;
  options.scrollbar = true;
  options.minHeightPoints = 3000;
  const Document doc = Document::render(options);
  auto withFooter = [](QImage frame) {
    QPainter p(&frame);
    p.fillRect(QRect(0, frame.height() - 37, frame.width() - 30, 37), QColor(30, 60, 200));
    p.setPen(Qt::white);
    p.drawText(QRect(0, frame.height() - 37, frame.width() - 30, 37), Qt::AlignCenter, "Cookie settings");
    return frame;
  };
  std::vector<QImage> frames;
  for (int offset : {0, 300, 600, 900}) frames.push_back(withFooter(doc.frame(600, offset)));
  const StaticRegions r = detectStaticRegions(views(frames));
  EXPECT_EQ(r.top, doc.headerHeight());
  // At least the footer; blank rows just above it that happen to match are harmless.
  EXPECT_GE(r.bottom, 37);
  EXPECT_LE(r.bottom, 45);
  ASSERT_FALSE(r.movingColumns.empty());
  EXPECT_GE(r.movingColumns.front().first, doc.sideColumnWidth());
  // The scrollbar's changing columns are the indicator; its unchanging border is static.
  ASSERT_EQ(r.indicatorColumns.size(), 1u);
  EXPECT_GE(r.indicatorColumns.front().first, doc.frameWidth() - doc.scrollbarWidth());
  EXPECT_LE(r.movingColumns.back().second, doc.frameWidth() - doc.scrollbarWidth());
  EXPECT_FALSE(r.allStatic());
}

// Rows of short text that moved are moving content, however few of their pixels changed.
TEST(StaticRegionsTest, SparseTextThatMovedIsNotStatic) {
  const QImage text = testing::renderText({testing::numberedLines(100), 640, 17, true});
  const QImage a = text.copy(0, 170, 640, 400);
  const QImage b = text.copy(0, 170 + 17, 640, 400);
  const StaticRegions r = detectStaticRegions(views({a, b}));
  EXPECT_LT(r.top, 17);
  EXPECT_LT(r.bottom, 17);
  EXPECT_FALSE(r.allStatic());
}

TEST(StaticRegionsTest, IdenticalFramesAreAllStaticAndOtherSizesExcludeNothing) {
  const Document doc = Document::render(DocumentOptions{});
  const QImage frame = doc.frame(500, 300);
  EXPECT_TRUE(detectStaticRegions(views({frame, frame.copy()})).allStatic());
  const StaticRegions mixed = detectStaticRegions(views({frame, frame.copy(0, 0, 100, 100)}));
  EXPECT_EQ(mixed, StaticRegions::none(frame.height(), frame.width()));
}

}  // namespace
}  // namespace rollagram::stitch
