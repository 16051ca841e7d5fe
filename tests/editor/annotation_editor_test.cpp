#include "editor/annotation_editor.h"

#include <gtest/gtest.h>

#include <utility>

#include "core/log.h"
#include "editor/annotation_render.h"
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

// What the window shows: the result with the preview over it.
QImage shown(const AnnotationEditor& editor) {
  QImage image = editor.resultImage().copy();
  if (!editor.preview().pixels.isNull()) writePixels(image, editor.preview().rect.topLeft(), editor.preview().pixels);
  return image;
}

TEST_F(AnnotationEditorTest, ShapePreviewsWhileDraggingAndCommitsOnRelease) {
  editor.selectToolByTag(402);
  EXPECT_FALSE(editor.handleMouse(Mouse::press, {20, 20}));
  ASSERT_TRUE(editor.handleMouse(Mouse::drag, {60, 60}));
  EXPECT_NE(shown(editor), original);
  EXPECT_EQ(editor.resultImage(), original);
  // The final preview is drawn over the image from the press, not over the previous preview, and
  // the change reported covers where the previous one was.
  const auto changed = editor.handleMouse(Mouse::drag, {40, 40});
  ASSERT_TRUE(changed);
  EXPECT_TRUE(changed->contains(QRect(20, 40, 41, 41)));
  const QImage second = shown(editor);
  EXPECT_EQ(second, renderShape(original, AnnotationTool::rect, QColor(0, 0, 255), {20, 20}, {40, 40}, 1.0, 3.0));
  // The preview holds the shape's surroundings only.
  EXPECT_LT(editor.preview().pixels.width() * editor.preview().pixels.height(), 60 * 60);
  editor.handleMouse(Mouse::release, {40, 40});
  EXPECT_EQ(editor.resultImage(), second);
  EXPECT_TRUE(editor.preview().pixels.isNull());
  ASSERT_EQ(editor.undoDepth(), 1u);
  editor.undoEdit();
  EXPECT_EQ(editor.resultImage(), original);
}

TEST_F(AnnotationEditorTest, ADragPastTheImageCommitsWhatWasShownClippedToTheImage) {
  editor.selectToolByTag(401);
  editor.handleMouse(Mouse::press, {20, 20});
  ASSERT_TRUE(editor.handleMouse(Mouse::drag, {60, 60}));
  // Past the right side: the preview follows the pointer, cut at the image's edge.
  ASSERT_TRUE(editor.handleMouse(Mouse::drag, {120, 60}));
  const QImage previewed = shown(editor);
  EXPECT_EQ(previewed, renderShape(original, AnnotationTool::arrow, QColor(0, 0, 255), {20, 20}, {120, 60}, 1.0, 3.0));
  EXPECT_TRUE(editor.handleMouse(Mouse::release, {120, 60}));
  EXPECT_TRUE(editor.preview().pixels.isNull());
  EXPECT_EQ(editor.resultImage(), previewed);
  EXPECT_EQ(editor.undoDepth(), 1u);
  // A press outside starts nothing: a drag into the image and a release there add nothing.
  editor.handleMouse(Mouse::press, {-5, 50});
  EXPECT_FALSE(editor.handleMouse(Mouse::drag, {50, 50}));
  EXPECT_FALSE(editor.handleMouse(Mouse::release, {60, 50}));
  EXPECT_EQ(editor.resultImage(), previewed);
  EXPECT_EQ(editor.undoDepth(), 1u);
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

  // Numbering and the tool start again with the next result (no tool carried over from the last
  // window); a badge outside the image is not placed.
  ASSERT_EQ(editor.tool(), AnnotationTool::line);
  editor.openResult(original);
  EXPECT_EQ(editor.tool(), AnnotationTool::none);
  editor.toggleMosaic();
  editor.openResult(original);
  EXPECT_FALSE(editor.mosaicMode());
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
    states.push_back(editor.resultImage().copy());
  }
  // Every step keeps only the places its stroke touched.
  EXPECT_LT(editor.historyBytes(), tall.sizeInBytes() / 20);
  for (int i = 4; i >= 0; --i) {
    ASSERT_TRUE(editor.undoEdit());
    ASSERT_EQ(editor.resultImage(), states[size_t(i)]) << i;
  }
  EXPECT_LT(editor.historyBytes(), tall.sizeInBytes() / 20);
  for (int i = 1; i <= 5; ++i) {
    ASSERT_TRUE(editor.redoEdit());
    ASSERT_EQ(editor.resultImage(), states[size_t(i)]) << i;
  }
  // A mosaic drag gives the same pixels as pixelating a copy.
  const QImage before = editor.resultImage().copy();
  editor.setView(QSizeF(600, 6000), 1.0);
  editor.applyMosaic({300, 3000});
  EXPECT_EQ(editor.resultImage(), pixelateAt(before, 300, 3000));
}

// Every tool, undo and redo paint into the result's own pixels: after the one copy that the first
// edit makes of a result shared with its caller, the image is never copied again.
TEST(AnnotationEditorTallImage, NoToolUndoOrRedoCopiesTheImage) {
  const QImage tall = filledImage(400, 70000, QColor(250, 250, 240));
  AnnotationEditor editor;
  editor.openResult(tall);
  editor.setColor(QColor(0, 0, 255));
  editor.setView(QSizeF(400, 70000), 1.0);
  editor.applyMosaic({200, 69900});
  const uchar* pixels = editor.resultImage().constBits();
  ASSERT_NE(pixels, tall.constBits());
  EXPECT_EQ(tall, filledImage(400, 70000, QColor(250, 250, 240)));  // the caller's image is untouched

  // Far below row 65535, where 16-bit coordinates would have wrapped.
  const double y = 1000;  // counted from the bottom: stored row 69000
  QImage expected = editor.resultImage().copy();
  for (AnnotationTool tool : {AnnotationTool::arrow, AnnotationTool::rect, AnnotationTool::ellipse,
                              AnnotationTool::line, AnnotationTool::brush}) {
    editor.selectToolByTag(400 + int(tool));
    const QPointF from(20 + 45 * int(tool), y);
    const QPointF to = from + QPointF(40, 30);
    editor.handleMouse(Mouse::press, from);
    editor.handleMouse(Mouse::drag, (from + to) / 2);
    if (tool != AnnotationTool::brush) editor.handleMouse(Mouse::drag, to);
    editor.handleMouse(Mouse::release, to);
    if (tool == AnnotationTool::brush) {
      expected = renderShape(expected, tool, editor.color(), from, (from + to) / 2, 1.0, 3.0);
      expected = renderShape(expected, tool, editor.color(), (from + to) / 2, to, 1.0, 3.0);
    } else {
      expected = renderShape(expected, tool, editor.color(), from, to, 1.0, 3.0);
    }
    ASSERT_EQ(editor.resultImage(), expected) << int(tool);
  }
  editor.selectToolByTag(407);
  editor.handleMouse(Mouse::press, {200, 2000});
  expected = renderCounterBadge(expected, 1, {200, 2000}, 1.0);
  editor.selectToolByTag(403);
  ASSERT_TRUE(editor.placeText({40, 3000}, QString("far down")));
  expected = renderTextLabel(expected, "far down", {40, 3000}, 1.0);
  ASSERT_EQ(editor.resultImage(), expected);
  EXPECT_TRUE(test::near(pixelUp(editor.resultImage(), 188, 2000), 242, 77, 51));

  while (editor.undoEdit()) {
  }
  EXPECT_EQ(editor.undoDepth(), 0u);
  while (editor.redoEdit()) {
  }
  EXPECT_EQ(editor.resultImage(), expected);
  EXPECT_EQ(editor.resultImage().constBits(), pixels);
  EXPECT_LT(editor.historyBytes(), 1024 * 1024);
}

// An image whose every pixel differs, so a pixel put back in the wrong place shows.
QImage numberedImage(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 64 + y / 256));
  }
  return image;
}

TEST(ImageHistory, StepsBackAndForthExactlyThroughOverlapsLaterChangesAndAReplacement) {
  QImage image = numberedImage(300, 200);
  ImageHistory history;
  EXPECT_FALSE(history.undo(image));
  EXPECT_FALSE(history.redo(image));
  auto change = [&](const QRect& rect, QColor colour) {
    history.aboutToChange(image, rect);
    ImagePiece piece = pieceOf(image, rect);
    piece.pixels.fill(colour);
  };
  const QImage s0 = image.copy();
  history.checkpoint();
  change(QRect(10, 10, 50, 50), Qt::red);
  change(QRect(30, 30, 50, 50), Qt::green);   // over part of the first change
  change(QRect(290, 190, 50, 50), Qt::blue);  // partly off the image
  const QImage s1 = image.copy();
  history.checkpoint();
  change(QRect(100, 100, 20, 20), Qt::yellow);
  const QImage s2 = image.copy();
  // Each place is kept once, however often it changed.
  EXPECT_EQ(history.bytesHeld(), qint64(2 * 50 * 50 - 30 * 30 + 10 * 10 + 20 * 20) * 4);

  ASSERT_TRUE(history.undo(image));
  EXPECT_EQ(image, s1);
  ASSERT_TRUE(history.undo(image));
  EXPECT_EQ(image, s0);
  EXPECT_FALSE(history.undo(image));
  ASSERT_TRUE(history.redo(image));
  EXPECT_EQ(image, s1);

  // A change made without a checkpoint after stepping back (a badge) goes with either step.
  change(QRect(0, 0, 40, 40), Qt::black);
  const QImage s1Changed = image.copy();
  ASSERT_TRUE(history.redo(image));
  EXPECT_EQ(image, s2);
  ASSERT_TRUE(history.undo(image));
  EXPECT_EQ(image, s1Changed);
  ASSERT_TRUE(history.undo(image));
  EXPECT_EQ(image, s0);

  // A crop while both sides have steps: each side's newest step becomes its whole image.
  ASSERT_TRUE(history.redo(image));
  change(QRect(5, 150, 30, 30), Qt::cyan);
  history.replaced(std::exchange(image, image.copy(QRect(0, 0, 120, 80))));
  const QImage cropped = image.copy();
  ASSERT_TRUE(history.redo(image));
  EXPECT_EQ(image, s2);
  ASSERT_TRUE(history.undo(image));
  EXPECT_EQ(image, cropped);
  ASSERT_TRUE(history.undo(image));
  EXPECT_EQ(image, s0);
  ASSERT_TRUE(history.redo(image));
  EXPECT_EQ(image, cropped);
  // A new checkpoint forgets the steps forward.
  history.checkpoint();
  EXPECT_EQ(history.redoDepth(), 0u);
  EXPECT_FALSE(history.redo(image));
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
