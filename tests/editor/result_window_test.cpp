#include "editor/result_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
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
  EXPECT_EQ(window.windowTitle(), "rollagram");
  window.show();
  window.applyZoom();
  EXPECT_EQ(window.zoomLabelText(), "100%");
  const QSize visible = window.scrollArea()->viewport()->size();
  EXPECT_EQ(visible.height(), 300);  // the window is as tall as the image needs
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
  // The window is at most 1296 wide here: 1294 / 20000 is below the minimum.
  ResultWindow window(editor, filledImage(20000, 50), QRectF(0, 0, 1440, 900));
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

  // The same button again keeps the tool; mosaic drags pixelate without a snapshot.
  buttonWithTag(window, 406)->click();
  EXPECT_EQ(editor.tool(), AnnotationTool::line);
  EXPECT_TRUE(buttonWithTag(window, 406)->isChecked());
  EXPECT_EQ(window.imageView()->cursor().shape(), Qt::CrossCursor);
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

TEST(ResultWindow, CropOverlayOnASmallImageCutsOnlyWhereItLiesOverTheImageAndEscapeCancels) {
  AnnotationEditor editor;
  ResultWindow window(editor, filledImage(300, 200), QRectF(0, 0, 1200, 800));
  window.show();
  window.applyZoom();
  window.beginCrop();
  window.cropOverlay()->confirmCrop();
  // The window is as tall as the image and wider (the toolbar): 20 points off the top and the
  // bottom, the sides kept.
  EXPECT_EQ(editor.resultImage().size(), QSize(300, 160));
  window.beginCrop();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(window.cropOverlay(), &escape);
  EXPECT_EQ(window.cropOverlay(), nullptr);
}

TEST(ResultWindow, SaveWritesTheFileAndClosesOnlyWhenWrittenAndSaysWhyNot) {
  QTemporaryDir dir;
  AnnotationEditor editor;
  ResultWindow window(editor, filledImage(30, 20), QRectF(0, 0, 1200, 800));
  std::vector<std::pair<QString, QString>> problems;
  window.reportProblem = [&](const QString& message, const QString& reason) { problems.emplace_back(message, reason); };
  window.show();
  const QString unwritable = dir.filePath("no-folder/x.png");
  window.savePrompt = [&] { return std::optional(std::pair{unwritable, core::ImageFormat::png}); };
  window.saveResult();
  EXPECT_TRUE(window.isVisible());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].first, "The screenshot was not saved");
  EXPECT_TRUE(problems[0].second.startsWith(unwritable + ": ")) << problems[0].second.toStdString();
  window.savePrompt = [&] { return std::optional(std::pair{dir.filePath("shot.jpg"), core::ImageFormat::jpeg}); };
  window.saveResult();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(QImage(dir.filePath("shot.jpg")).size(), QSize(30, 20));
  EXPECT_EQ(problems.size(), 1u);

  // Too long for JPEG: the window stays with the result and says what to do instead.
  ResultWindow tall(editor, filledImage(2, 70000), QRectF(0, 0, 1200, 800));
  tall.reportProblem = window.reportProblem;
  tall.show();
  tall.savePrompt = [&] { return std::optional(std::pair{dir.filePath("tall.jpg"), core::ImageFormat::jpeg}); };
  tall.saveResult();
  EXPECT_TRUE(tall.isVisible());
  EXPECT_FALSE(QFile::exists(dir.filePath("tall.jpg")));
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[1].second,
            "JPEG holds at most 65 500 pixels on a side and this image is 2 × 70000: save it as PNG or PDF.");
}

TEST(ResultWindow, LineWidthMenuOpensAtThePointerWithTheCurrentWidthChecked) {
  AnnotationEditor editor;
  ResultWindow window(editor, filledImage(100, 100), QRectF(0, 0, 1200, 800));
  window.show();
  QToolButton* widthButton = nullptr;
  for (QToolButton* button : window.toolButtons()) {
    if (button->toolTip() == "Line Width") widthButton = button;
  }
  ASSERT_NE(widthButton, nullptr);
  const QPoint pointer(150, 120);
  QCursor::setPos(pointer);
  ASSERT_EQ(QCursor::pos(), pointer);
  bool shown = false;
  QPoint menuAt;
  QStringList titles;
  QStringList checked;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    shown = true;
    menuAt = menu->pos();
    for (QAction* action : menu->actions()) {
      titles << action->text();
      if (action->isChecked()) checked << action->text();
    }
    menu->actions().at(2)->trigger();
    menu->close();
  });
  widthButton->click();
  ASSERT_TRUE(shown);
  EXPECT_EQ(menuAt, pointer);
  EXPECT_EQ(titles, (QStringList{"Thin (2px)", "Medium (3px)", "Bold (5px)", "Extra Bold (8px)"}));
  EXPECT_EQ(checked, QStringList{"Medium (3px)"});
  EXPECT_EQ(editor.lineWidth(), 5.0);
  EXPECT_EQ(window.lineWidthLabelText(), "5px");
}

TEST(ResultWindow, DragOutFilesLastUntilTheWindowClosesOrGoes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto filesIn = [&] { return QDir(dir.path()).entryList(QDir::Files); };
  AnnotationEditor editor;
  {
    ResultWindow window(editor, filledImage(40, 30), QRectF(0, 0, 1200, 800));
    window.dragFolder = dir.path();
    window.show();
    const auto first = window.dragOutData();
    const auto second = window.dragOutData();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(filesIn().size(), 2);
    // The file a drop target takes is the result itself.
    EXPECT_EQ(QImage(first->urls().first().toLocalFile()).size(), QSize(40, 30));
    EXPECT_EQ(window.dragFiles().size(), 2);
    window.close();
    EXPECT_TRUE(filesIn().isEmpty());
    EXPECT_TRUE(window.dragFiles().isEmpty());

    // Another drag after closing, then the window is destroyed without closing again.
    window.dragOutData();
    EXPECT_EQ(filesIn().size(), 1);
  }
  EXPECT_TRUE(filesIn().isEmpty());
  // Files that are not the window's own stay.
  QFile other(dir.filePath("rollagram_keep.png"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.close();
  {
    ResultWindow window(editor, filledImage(10, 10), std::nullopt);
    window.dragFolder = dir.path();
    window.dragOutData();
  }
  EXPECT_EQ(filesIn(), QStringList{"rollagram_keep.png"});
}

}  // namespace
}  // namespace rollagram::editor
