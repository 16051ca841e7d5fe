#include "editor/annotation_editor.h"

#include <gtest/gtest.h>

#include "core/log.h"
#include "editor/image_ops.h"
#include "pixel_checks.h"

namespace rollagram::editor {
namespace {

using Mouse = AnnotationEditor::Mouse;
using test::filledImage;
using test::near;
using test::pixelUp;

class AnnotationEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    editor.openResult(original);
    editor.setColor(QColor(0, 0, 255));
  }
  void drag(AnnotationTool tool, QPointF from, QPointF to) {
    if (editor.tool() != tool) editor.selectToolByTag(400 + int(tool));
    editor.handleMouse(Mouse::press, from);
    editor.handleMouse(Mouse::drag, (from + to) / 2);
    editor.handleMouse(Mouse::release, to);
  }
  bool blue(QPointF imagePoint) const {
    return near(pixelUp(editor.resultImage(), int(imagePoint.x()), int(imagePoint.y())), 0, 0, 255, 0);
  }

  const QImage original = filledImage(100, 100);
  AnnotationEditor editor;
};

TEST_F(AnnotationEditorTest, ToolButtonsToggleAndUnknownTagsTurnTheToolOff) {
  const std::pair<int, AnnotationTool> steps[] = {
      {401, AnnotationTool::arrow},   {401, AnnotationTool::none}, {402, AnnotationTool::rect},
      {405, AnnotationTool::ellipse}, {408, AnnotationTool::none}, {407, AnnotationTool::counter},
      {399, AnnotationTool::none},    {406, AnnotationTool::line}, {400, AnnotationTool::none},
  };
  for (auto [tag, tool] : steps) EXPECT_EQ(editor.selectToolByTag(tag), tool) << tag;

  // Mosaic mode and the tools turn each other off; crop ends both.
  editor.selectToolByTag(401);
  EXPECT_TRUE(editor.toggleMosaic());
  EXPECT_EQ(editor.tool(), AnnotationTool::none);
  editor.selectToolByTag(402);
  EXPECT_FALSE(editor.mosaicMode());
  editor.toggleMosaic();
  editor.endToolsForCrop();
  EXPECT_FALSE(editor.mosaicMode());
  EXPECT_EQ(editor.tool(), AnnotationTool::none);
}

TEST_F(AnnotationEditorTest, ShapePreviewsWhileDraggingAndCommitsOnRelease) {
  editor.selectToolByTag(402);
  EXPECT_FALSE(editor.handleMouse(Mouse::press, {20, 20}));
  ASSERT_TRUE(editor.handleMouse(Mouse::drag, {60, 60}));
  EXPECT_NE(editor.displayImage(), original);
  EXPECT_EQ(editor.resultImage(), original);
  // The final preview is drawn over the image from the press, not over the previous preview.
  editor.handleMouse(Mouse::drag, {40, 40});
  const QImage second = editor.displayImage();
  EXPECT_EQ(second, renderShape(original, AnnotationTool::rect, QColor(0, 0, 255), {20, 20}, {40, 40}, 1.0, 3.0));
  editor.handleMouse(Mouse::release, {40, 40});
  EXPECT_EQ(editor.resultImage(), second);
  EXPECT_EQ(editor.displayImage(), second);
  ASSERT_EQ(editor.undoDepth(), 1u);
  editor.undoEdit();
  EXPECT_EQ(editor.resultImage(), original);
}

TEST_F(AnnotationEditorTest, ReleaseOutsideTheImageCommitsNothing) {
  editor.selectToolByTag(401);
  editor.handleMouse(Mouse::press, {20, 20});
  editor.handleMouse(Mouse::drag, {60, 60});
  EXPECT_FALSE(editor.handleMouse(Mouse::release, {120, 60}));
  EXPECT_EQ(editor.resultImage(), original);
  EXPECT_EQ(editor.undoDepth(), 0u);
  // A later press outside and a drag into the image do not revive that shape.
  editor.handleMouse(Mouse::press, {-5, 50});
  EXPECT_FALSE(editor.handleMouse(Mouse::drag, {50, 50}));
  EXPECT_FALSE(editor.handleMouse(Mouse::release, {60, 50}));
  EXPECT_EQ(editor.resultImage(), original);
}

TEST_F(AnnotationEditorTest, PencilDrawsWhileMovingAndUndoRemovesTheWholeStroke) {
  editor.selectToolByTag(404);
  editor.handleMouse(Mouse::press, {10, 10});
  const auto first = editor.handleMouse(Mouse::drag, {50, 10});
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->contains(QRect(10, 89, 41, 1)));  // the segment's stored rows
  EXPECT_TRUE(blue({30, 10}));
  editor.handleMouse(Mouse::drag, {50, 50});
  editor.handleMouse(Mouse::release, {80, 50});
  EXPECT_TRUE(blue({50, 30}));
  EXPECT_TRUE(blue({70, 50}));
  const QImage stroked = editor.resultImage();
  ASSERT_EQ(editor.undoDepth(), 1u);

  core::Log::Capture log;
  EXPECT_TRUE(editor.undoEdit());
  EXPECT_EQ(editor.resultImage(), original);
  EXPECT_TRUE(editor.redoEdit());
  EXPECT_EQ(editor.resultImage(), stroked);
  EXPECT_EQ(log.texts(),
            (std::vector<std::string>{"[rollagram] undo: stack=0 redo=1", "[rollagram] redo: stack=1 redo=0"}));
}

TEST_F(AnnotationEditorTest, PencilEnteringFromOutsideStartsWhereItEnters) {
  drag(AnnotationTool::brush, {10, 90}, {10, 80});
  const QImage afterFirst = editor.resultImage();
  editor.handleMouse(Mouse::press, {-5, 50});
  editor.handleMouse(Mouse::drag, {50, 50});
  editor.handleMouse(Mouse::drag, {90, 50});
  editor.handleMouse(Mouse::release, {90, 50});
  EXPECT_TRUE(blue({70, 50}));
  EXPECT_FALSE(blue({30, 65}));  // no segment from where the previous stroke ended
  ASSERT_EQ(editor.undoDepth(), 2u);
  editor.undoEdit();
  EXPECT_EQ(editor.resultImage(), afterFirst);
}

TEST_F(AnnotationEditorTest, UndoReturnsToBeforeTheLastShapeTakingLaterBadgesWithIt) {
  drag(AnnotationTool::arrow, {10, 10}, {90, 10});
  const QImage withArrow = editor.resultImage();
  editor.selectToolByTag(407);
  editor.handleMouse(Mouse::press, {30, 60});
  editor.handleMouse(Mouse::press, {70, 60});
  EXPECT_EQ(editor.counterAnnotation(), 2);
  EXPECT_EQ(editor.undoDepth(), 1u);  // badges take no snapshot
  const QImage withBadges = editor.resultImage();
  EXPECT_EQ(withBadges, renderCounterBadge(renderCounterBadge(withArrow, 1, {30, 60}, 1.0), 2, {70, 60}, 1.0));

  editor.undoEdit();
  EXPECT_EQ(editor.resultImage(), original);
  editor.redoEdit();
  EXPECT_EQ(editor.resultImage(), withBadges);

  // A new shape after an undo forgets what was undone.
  editor.undoEdit();
  drag(AnnotationTool::line, {10, 50}, {90, 50});
  EXPECT_EQ(editor.redoDepth(), 0u);
  EXPECT_EQ(editor.undoDepth(), 1u);
  EXPECT_FALSE(editor.redoEdit());

  // Numbering restarts with the next result; a badge outside the image is not placed.
  editor.openResult(original);
  editor.selectToolByTag(407);
  EXPECT_FALSE(editor.handleMouse(Mouse::press, {100, 50}));
  editor.handleMouse(Mouse::press, {50, 50});
  EXPECT_EQ(editor.counterAnnotation(), 1);
  EXPECT_EQ(editor.undoDepth(), 0u);
}

TEST_F(AnnotationEditorTest, EmptyHistoryDoesNothingAndLogsNothing) {
  core::Log::Capture log;
  EXPECT_FALSE(editor.undoEdit());
  EXPECT_FALSE(editor.redoEdit());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(AnnotationEditorTest, TextIsTrimmedOfSpacesAndTabsAndTurnsTheToolOff) {
  struct Case {
    std::optional<QString> answer;
    std::optional<QString> drawn;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {QString(" \t  "), std::nullopt},
      {QString("\tHello "), QString("Hello")},
      {QString(" two\nlines\t"), QString("two\nlines")},
  };
  for (const auto& c : cases) {
    editor.openResult(filledImage(200, 100));
    editor.selectToolByTag(403);
    EXPECT_EQ(editor.placeText({10, 90}, c.answer), c.drawn.has_value());
    EXPECT_EQ(editor.tool(), AnnotationTool::none);
    const QImage expected =
        c.drawn ? renderTextLabel(filledImage(200, 100), *c.drawn, {10, 90}, 1.0) : filledImage(200, 100);
    EXPECT_EQ(editor.resultImage(), expected);
    EXPECT_EQ(editor.undoDepth(), 0u);
  }
}

TEST_F(AnnotationEditorTest, MosaicAndCropTakeNoSnapshotAndUndoCrossesThem) {
  drag(AnnotationTool::rect, {10, 10}, {40, 40});
  const QImage withRect = editor.resultImage();
  editor.setView(QSizeF(50, 50), 0.5);
  EXPECT_FALSE(editor.applyMosaic({60, 10}));         // outside the displayed image
  const auto changed = editor.applyMosaic({10, 10});  // image pixel (20, 20): area (0, 0, 72, 72)
  ASSERT_TRUE(changed);
  EXPECT_EQ(*changed, QRect(0, 28, 72, 72));
  EXPECT_EQ(editor.resultImage(), pixelateAt(withRect, 20, 20));
  EXPECT_FALSE(editor.crop(QRectF(200, 200, 10, 10)));
  EXPECT_TRUE(editor.crop(QRectF(10, 10, 30, 20)));
  EXPECT_EQ(editor.resultImage().size(), QSize(30, 20));
  EXPECT_EQ(editor.undoDepth(), 1u);
  editor.undoEdit();
  EXPECT_EQ(editor.resultImage(), original);
}

TEST(AnnotationEditorTallImage, StrokesAndMosaicChangeOnlyTheirAreaAndHistoryKeepsOnlyRegions) {
  QImage tall(600, 6000, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < tall.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(tall.scanLine(y));
    for (int x = 0; x < tall.width(); ++x) row[x] = qRgb(x % 256, y % 256, (x * y) % 256);
  }
  AnnotationEditor editor;
  editor.openResult(tall);
  editor.selectToolByTag(404);
  std::vector<QImage> states{tall};
  QImage expected = tall;
  for (int stroke = 0; stroke < 5; ++stroke) {
    const double y = 500 + 1000 * stroke;
    editor.handleMouse(Mouse::press, {100, y});
    QPointF last(100, y);
    for (int step = 1; step <= 4; ++step) {
      const QPointF p(100 + 50 * step, y + 10 * step);
      editor.handleMouse(Mouse::drag, p);
      expected = renderShape(expected, AnnotationTool::brush, editor.color(), last, p, 1.0, 3.0);
      last = p;
    }
    editor.handleMouse(Mouse::release, last);
    expected = renderShape(expected, AnnotationTool::brush, editor.color(), last, last, 1.0, 3.0);
    ASSERT_EQ(editor.resultImage(), expected) << stroke;
    states.push_back(editor.resultImage());
  }
  // Four older steps are kept as small regions; only the newest snapshot is whole.
  EXPECT_LT(editor.historyBytes(), tall.sizeInBytes() + tall.sizeInBytes() / 10);
  for (int i = 4; i >= 0; --i) {
    ASSERT_TRUE(editor.undoEdit());
    ASSERT_EQ(editor.resultImage(), states[size_t(i)]) << i;
  }
  EXPECT_LT(editor.historyBytes(), tall.sizeInBytes() + tall.sizeInBytes() / 10);
  for (int i = 1; i <= 5; ++i) {
    ASSERT_TRUE(editor.redoEdit());
    ASSERT_EQ(editor.resultImage(), states[size_t(i)]) << i;
  }
  // A mosaic drag gives the same pixels as pixelating a copy.
  const QImage before = editor.resultImage();
  editor.setView(QSizeF(600, 6000), 1.0);
  editor.applyMosaic({300, 3000});
  EXPECT_EQ(editor.resultImage(), pixelateAt(before, 300, 3000));
}

TEST(ImageHistory, PopsExactlyWhatWasPushedAcrossSizesAndRepeats) {
  const QImage a = filledImage(200, 100, Qt::red);
  QImage b = a.copy();
  b.setPixel(10, 20, qRgb(1, 2, 3));
  QImage c = b.copy();
  c.setPixel(50, 40, qRgb(4, 5, 6));
  const QImage small = filledImage(20, 10, Qt::blue);
  ImageHistory history;
  for (const QImage& image : {a, b, b, small, c, a}) history.push(image);
  EXPECT_LT(history.bytesHeld(), 3 * a.sizeInBytes());
  for (const QImage& image : {a, c, small, b, b, a}) EXPECT_EQ(history.pop(), image);
  EXPECT_TRUE(history.empty());
  EXPECT_TRUE(history.pop().isNull());
  EXPECT_EQ(differingRect(a, c), QRect(10, 20, 41, 21));
  EXPECT_TRUE(differingRect(a, a.copy()).isEmpty());
}

TEST(LineWidthMenu, TitlesTagsAndLabel) {
  const auto choices = lineWidthChoices();
  ASSERT_EQ(choices.size(), 4u);
  EXPECT_EQ(choices[0].title, "Thin (2px)");
  EXPECT_EQ(choices[1].title, "Medium (3px)");
  EXPECT_EQ(choices[2].title, "Bold (5px)");
  EXPECT_EQ(choices[3].title, "Extra Bold (8px)");
  EXPECT_EQ(choices[3].width, 8);
  EXPECT_EQ(lineWidthLabel(5), "5px");
}

}  // namespace
}  // namespace rollagram::editor
