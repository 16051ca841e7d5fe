#include "support/document_fixture.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <cstring>
#include <set>

#include "support/row_comparison.h"

namespace rollagram::support {
namespace {

bool rowsEqual(const QImage& a, int rowA, const QImage& b, int rowB, int x, int width) {
  return std::memcmp(a.constScanLine(rowA) + x * 4, b.constScanLine(rowB) + x * 4, static_cast<size_t>(width) * 4) == 0;
}

DocumentOptions withChrome() {
  DocumentOptions options;
  options.minHeightPoints = 2500;
  options.headerPoints = 56;
  options.sideColumnPoints = 150;
  options.scrollbar = true;
  return options;
}

TEST(DocumentFixture, RendersTheSameDocumentEveryTimeAndAnotherForAnotherSeed) {
  DocumentOptions options = withChrome();
  const Document a = Document::render(options);
  const Document b = Document::render(options);
  EXPECT_EQ(a.content(), b.content());
  EXPECT_EQ(a.frame(600, 333), b.frame(600, 333));
  options.seed = 7;
  EXPECT_NE(Document::render(options).content(), a.content());
}

TEST(DocumentFixture, HasEveryKindOfBlockAndIdenticalTableRows) {
  const Document doc = Document::render(DocumentOptions{});
  // Without the fixed fonts, text (and so every expected image) would depend on the machine.
  EXPECT_EQ(QFontInfo(QFont(QStringLiteral("DejaVu Sans"))).family(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(QFontInfo(QFont(QStringLiteral("DejaVu Sans Mono"))).family(), QStringLiteral("DejaVu Sans Mono"));
  EXPECT_GE(doc.content().height(), 4000);
  EXPECT_EQ(doc.content().format(), QImage::Format_ARGB32_Premultiplied);
  std::set<BlockKind> kinds;
  for (const Block& block : doc.blocks()) kinds.insert(block.kind);
  EXPECT_EQ(kinds.size(), 7u);

  // Table rows repeat with a period of 26 rows: the content that makes overlap search ambiguous.
  for (const Block& block : doc.blocks()) {
    if (block.kind != BlockKind::table) continue;
    const int firstBodyRow = block.top + 10 + 26;
    for (int y = firstBodyRow; y < firstBodyRow + 26; ++y) {
      EXPECT_TRUE(rowsEqual(doc.content(), y, doc.content(), y + 26, 0, doc.content().width())) << y;
    }
    return;
  }
  FAIL() << "no table";
}

TEST(DocumentFixture, FrameShowsHeaderSideColumnScrolledContentAndScrollbar) {
  const Document doc = Document::render(withChrome());
  const int h = 500;
  const QRect area = doc.contentRect(h);
  EXPECT_EQ(area, QRect(150, 56, 640 - 150 - 12, h - 56));
  EXPECT_EQ(doc.frame(h, -1), QImage());
  EXPECT_EQ(doc.frame(h, doc.maxOffset(h) + 1), QImage());

  const QImage top = doc.frame(h, 0);
  const QImage lower = doc.frame(h, 700);
  ASSERT_EQ(top.size(), QSize(640, h));
  for (int y = 0; y < 56; ++y) EXPECT_TRUE(rowsEqual(top, y, lower, y, 0, 640)) << "header row " << y;
  for (int y = area.top(); y < h; ++y) {
    ASSERT_TRUE(rowsEqual(top, y, lower, y, 0, 150)) << "side column row " << y;
    ASSERT_EQ(std::memcmp(lower.constScanLine(y) + area.left() * 4, doc.content().constScanLine(700 + y - area.top()),
                          static_cast<size_t>(area.width()) * 4),
              0)
        << "content row " << y;
  }

  // The thumb starts at the top of the track and ends at its bottom.
  auto thumbRows = [&](const QImage& frame) {
    const QRgb track = frame.pixel(frame.width() - 1, area.top());
    std::pair<int, int> rows{-1, -1};
    for (int y = area.top(); y < h; ++y) {
      if (frame.pixel(frame.width() - 6, y) != track) {
        if (rows.first < 0) rows.first = y;
        rows.second = y;
      }
    }
    return rows;
  };
  EXPECT_EQ(thumbRows(top).first, area.top());
  EXPECT_EQ(thumbRows(doc.frame(h, doc.maxOffset(h))).second, h - 1);
  EXPECT_GT(thumbRows(lower).first, area.top());
}

TEST(DocumentFixture, ExpectedStitchHoldsEachFrameAtItsOffset) {
  const Document doc = Document::render(withChrome());
  const int h = 480;
  const std::vector<int> offsets{40, 300, 611, 900, 1000};
  const QImage expected = doc.expectedStitch(h, offsets);
  const QRect area = doc.contentRect(h);
  ASSERT_EQ(expected.height(), 56 + 1000 - 40 + area.height());
  for (size_t k = 0; k < offsets.size(); ++k) {
    const QImage frame = doc.frame(h, offsets[k]);
    for (int y = area.top(); y < h; ++y) {
      ASSERT_TRUE(rowsEqual(frame, y, expected, y + offsets[k] - 40, area.left(), area.width()))
          << "frame " << k << " row " << y;
    }
  }
  // The first frame is the top of the result entirely, chrome included.
  EXPECT_EQ(expected.copy(0, 0, 640, h), doc.frame(h, 40));
  // Joining the frames' newly revealed rows gives the same image.
  EXPECT_TRUE(rowsIdentical(expected, doc.expectedStitch(h, {40, 1000}), area.left(), area.right() + 1));
}

TEST(DocumentFixture, TwiceTheScaleDoublesThePixelsAndDarkThemeIsDark) {
  DocumentOptions options = withChrome();
  options.deviceScale = 2.0;
  options.theme = Theme::dark;
  options.minHeightPoints = 1500;
  const Document doc = Document::render(options);
  EXPECT_EQ(doc.frameWidth(), 1280);
  EXPECT_EQ(doc.headerHeight(), 112);
  EXPECT_EQ(doc.sideColumnWidth(), 300);
  EXPECT_EQ(doc.scrollbarWidth(), 24);
  EXPECT_GE(doc.content().height(), 3000);
  EXPECT_LT(qGray(doc.content().pixel(2, 2)), 60);
  const QImage frame = doc.frame(1000, 10);
  EXPECT_EQ(frame.size(), QSize(1280, 1000));
}

}  // namespace
}  // namespace rollagram::support
