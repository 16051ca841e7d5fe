#include "editor/result_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>
#include <cmath>

#include "editor/result_image_view.h"
#include "pixel_checks.h"

namespace rollagram::editor {
namespace {

using test::filledImage;

void send(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

void dragOn(QWidget* view, QPointF from, QPointF to) {
  send(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
  send(view, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
  send(view, QEvent::MouseMove, to, Qt::LeftButton);
  send(view, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

QToolButton* buttonWithTag(const ResultWindow& window, int tag) {
  for (QToolButton* button : window.toolButtons()) {
    if (button->property("tag").toInt() == tag) return button;
  }
  return nullptr;
}

TEST(ResultWindow, SmallResultOpensAtNaturalSizeCentredAndZoomsInSteps) {
  AnnotationEditor editor;
  ResultWindow window(editor, filledImage(400, 300), QRectF(0, 0, 1200, 800));
  EXPECT_EQ(window.size(), QSize(820, 720));
  EXPECT_EQ(window.windowTitle(), "rollagram");
  window.show();
  window.applyZoom();
  EXPECT_EQ(window.zoomLabelText(), "100%");
  const QSize visible = window.scrollArea()->viewport()->size();
  const QRect frame = window.imageView()->geometry();
  EXPECT_EQ(frame.size(), QSize(400, 300));
  EXPECT_NEAR(frame.center().x(), visible.width() / 2.0, 1.0);
  EXPECT_NEAR(frame.center().y(), visible.height() / 2.0, 1.0);

  for (int i = 0; i < 3; ++i) window.zoomInResult();
  EXPECT_EQ(window.zoomLabelText(), "195%");
  EXPECT_EQ(window.imageView()->size(), QSize(781, 586));
  window.fitResult();
  EXPECT_EQ(window.zoomLabelText(), "100%");
  window.zoomOutResult();
  EXPECT_EQ(window.zoomLabelText(), "80%");
}

TEST(ResultWindow, WideResultOpensAtTheMinimumZoom) {
  AnnotationEditor editor;
  ResultWindow window(editor, filledImage(10000, 50), QRectF(0, 0, 1440, 900));
  EXPECT_EQ(window.zoomLabelText(), "10%");
}

TEST(ResultWindow, ToolbarCarriesTheToolsWithTheirTagsAndTooltips) {
  AnnotationEditor editor;
  ResultWindow window(editor, filledImage(100, 100), std::nullopt);
  QStringList tips;
  QList<int> tags;
  for (QToolButton* button : window.toolButtons()) {
    tips << button->toolTip();
    tags << button->property("tag").toInt();
  }
  EXPECT_EQ(tips, (QStringList{"Zoom Out", "Zoom In", "Fit to Window", "Crop", "Mosaic", "Arrow", "Rectangle", "Circle",
                               "Line", "Pencil", "Text", "Number", "Line Width", "Pin"}));
  EXPECT_EQ(tags, (QList<int>{0, 0, 0, 0, 300, 401, 402, 405, 406, 404, 403, 407, 0, 0}));
  window.setLineWidth(5);
  EXPECT_EQ(window.lineWidthLabelText(), "5px");
}

TEST(ResultWindow, DrawingOnTheImageViewCommitsAShapeThatUndoRemoves) {
  AnnotationEditor editor;
  const QImage original = filledImage(200, 150);
  ResultWindow window(editor, original, QRectF(0, 0, 1200, 800));
  window.show();
  window.applyZoom();
  buttonWithTag(window, 406)->click();  // line
  EXPECT_EQ(editor.tool(), AnnotationTool::line);
  EXPECT_EQ(window.imageView()->cursor().shape(), Qt::CrossCursor);
  // From widget (20, 20) to (180, 20): 20 pixels below the top, i.e. image row 130 from the bottom.
  dragOn(window.imageView(), {20, 20}, {180, 20});
  EXPECT_EQ(editor.undoDepth(), 1u);
  EXPECT_TRUE(test::near(test::pixelUp(editor.resultImage(), 100, 130), 255, 59, 48, 0));
  EXPECT_TRUE(test::near(editor.resultImage().pixel(100, 20), 255, 59, 48, 0));
  window.undoEdit();
  EXPECT_EQ(editor.resultImage(), original);

  // The same button again turns the tool off; mosaic drags pixelate without a snapshot.
  buttonWithTag(window, 406)->click();
  EXPECT_EQ(editor.tool(), AnnotationTool::none);
  EXPECT_EQ(window.imageView()->cursor().shape(), Qt::ArrowCursor);
  buttonWithTag(window, 300)->click();
  EXPECT_TRUE(editor.mosaicMode());
  EXPECT_EQ(window.imageView()->cursor().shape(), Qt::PointingHandCursor);
}

TEST(ResultWindow, TextToolPlacesOneLabelAndCopyPutsPngOnTheClipboard) {
  AnnotationEditor editor;
  const QImage original = filledImage(200, 150);
  ResultWindow window(editor, original, QRectF(0, 0, 1200, 800));
  window.show();
  window.applyZoom();
  window.textPrompt = [] { return std::optional<QString>(" hi "); };
  window.selectAnnotationTool(403);
  send(window.imageView(), QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
  EXPECT_EQ(editor.tool(), AnnotationTool::none);
  EXPECT_EQ(editor.resultImage(), renderTextLabel(original, "hi", {10, 140}, 1.0));

  window.copyResult();
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_TRUE(mime->hasFormat("image/png"));
}

TEST(ResultWindow, CropOverlayConfirmedUnchangedCutsTwentyPointsFromEachSide) {
  AnnotationEditor editor;
  // 2000 pixels wide: fitted to the visible width, so 20 points are 20 / zoom pixels.
  const QImage original = filledImage(2000, 3000);
  ResultWindow window(editor, original, QRectF(0, 0, 1200, 800));
  window.show();
  window.selectAnnotationTool(401);
  window.beginCrop();
  EXPECT_EQ(editor.tool(), AnnotationTool::none);
  ASSERT_NE(window.cropOverlay(), nullptr);
  const double zoom = window.zoom();
  window.cropOverlay()->confirmCrop();
  EXPECT_EQ(window.cropOverlay(), nullptr);
  const int side = int(std::ceil(2000 - 20 / zoom)) - int(std::floor(20 / zoom));
  EXPECT_EQ(editor.resultImage().width(), side);
  EXPECT_EQ(window.windowTitle(),
            QString("%1×%2").arg(editor.resultImage().width()).arg(editor.resultImage().height()));
  // Cropping takes no snapshot.
  EXPECT_EQ(editor.undoDepth(), 0u);
}

TEST(ResultWindow, CropOverlayOnASmallImageKeepsItWholeAndEscapeCancels) {
  AnnotationEditor editor;
  ResultWindow window(editor, filledImage(300, 200), QRectF(0, 0, 1200, 800));
  window.show();
  window.applyZoom();
  window.beginCrop();
  window.cropOverlay()->confirmCrop();
  EXPECT_EQ(editor.resultImage().size(), QSize(300, 200));
  window.beginCrop();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(window.cropOverlay(), &escape);
  EXPECT_EQ(window.cropOverlay(), nullptr);
}

TEST(ResultWindow, SaveWritesTheFileAndClosesOnlyWhenWritten) {
  QTemporaryDir dir;
  AnnotationEditor editor;
  ResultWindow window(editor, filledImage(30, 20), QRectF(0, 0, 1200, 800));
  window.show();
  window.savePrompt = [&] { return std::optional(std::pair{dir.filePath("no-folder/x.png"), core::ImageFormat::png}); };
  window.saveResult();
  EXPECT_TRUE(window.isVisible());
  window.savePrompt = [&] { return std::optional(std::pair{dir.filePath("shot.jpg"), core::ImageFormat::jpeg}); };
  window.saveResult();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(QImage(dir.filePath("shot.jpg")).size(), QSize(30, 20));
}

}  // namespace
}  // namespace rollagram::editor
