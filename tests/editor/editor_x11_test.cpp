// The result window on a private Xvfb, driven by real X input (XTest) the way a user drives it:
// toolbar clicks, drags on the image, undo/redo keys, Save; and what Copy puts on the X clipboard,
// read back by a second X client that knows nothing of Qt. One QApplication per process, so one
// test per process (ctest runs each test on its own).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "core/texts.h"
#include "editor/annotation_render.h"
#include "editor/output.h"
#include "editor/result_image_view.h"
#include "editor/result_window.h"
#include "pixel_checks.h"
#include "support/x_clipboard_reader.h"

// With the X headers, whose macros clash with Qt and GoogleTest: included last.
#include "editor_x11_fixture.h"

namespace rollagram::editor {
namespace {

TEST_F(EditorX11Test, CopyPutsThePngOfTheResultOnTheXClipboardForOtherPrograms) {
  // Half transparent on the left: the copy is flattened on white, as saved PNGs are.
  QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(20, 120, 200));
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 16; ++x) image.setPixelColor(x, y, QColor(0, 0, 0, 0));
  }
  AnnotationEditor editor;
  ResultWindow window(editor, image, QRectF(0, 0, 1200, 800));
  window.show();
  ASSERT_TRUE(waitFor([&] { return window.isVisible(); }));

  QPushButton* copy = nullptr;
  for (QPushButton* button : window.findChildren<QPushButton*>()) {
    if (button->text() == "Copy") copy = button;
  }
  ASSERT_NE(copy, nullptr);
  copy->click();

  const Atom clipboard = XInternAtom(reader_, "CLIPBOARD", False);
  ASSERT_TRUE(waitFor([&] { return XGetSelectionOwner(reader_, clipboard) != 0; }));
  const auto png = readClipboard("image/png");
  ASSERT_TRUE(png.has_value());
  ASSERT_TRUE(png->startsWith("\x89PNG"));
  const QImage pasted = QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
  ASSERT_EQ(pasted.size(), QSize(64, 48));
  EXPECT_EQ(pasted.pixel(3, 10), qRgb(255, 255, 255));
  EXPECT_EQ(pasted.pixel(40, 30), qRgb(20, 120, 200));
  EXPECT_EQ(pasted, flattenOnWhite(image).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

// 200 × 150 in a 1200 × 800 window opens at 100 %, so widget points are image pixels.
constexpr int imageWidth = 200;
constexpr int imageHeight = 150;
const QPoint dragFrom(40, 30);
const QPoint dragTo(160, 110);

// What the rectangle dragged from dragFrom to dragTo must leave: the view's y runs up.
QImage expectedRectangle(const QImage& original) {
  return renderShape(original, AnnotationTool::rect, QColor(255, 59, 48),
                     QPointF(dragFrom.x(), imageHeight - dragFrom.y()), QPointF(dragTo.x(), imageHeight - dragTo.y()),
                     1.0, 3.0);
}

TEST_F(EditorX11Test, RectangleDrawnWithTheMouseUndoesAndRedoesWithTheKeys) {
  const QImage original = test::filledImage(imageWidth, imageHeight);
  AnnotationEditor editor;
  ResultWindow window(editor, original, QRectF(0, 0, 1200, 800));
  showOnScreen(window);
  ASSERT_EQ(window.zoomLabelText(), "100%");
  QToolButton* rectangle = toolButton(window, "Rectangle");
  ASSERT_NE(rectangle, nullptr);
  clickOn(rectangle);
  ASSERT_TRUE(waitFor([&] { return editor.tool() == AnnotationTool::rect; }));

  dragOn(window.imageView(), dragFrom, dragTo);
  ASSERT_TRUE(waitFor([&] { return editor.undoDepth() == 1; }));
  const QImage drawn = editor.resultImage();
  // The red frame lies on the dragged corners' edges, the tinted fill inside, nothing outside.
  EXPECT_TRUE(test::near(drawn.pixel(100, 30), 255, 59, 48)) << test::describe(drawn.pixel(100, 30));
  EXPECT_TRUE(test::near(drawn.pixel(100, 110), 255, 59, 48)) << test::describe(drawn.pixel(100, 110));
  EXPECT_TRUE(test::near(drawn.pixel(40, 70), 255, 59, 48)) << test::describe(drawn.pixel(40, 70));
  EXPECT_TRUE(test::near(drawn.pixel(160, 70), 255, 59, 48)) << test::describe(drawn.pixel(160, 70));
  EXPECT_TRUE(test::near(drawn.pixel(100, 70), 255, 245, 204)) << test::describe(drawn.pixel(100, 70));
  EXPECT_EQ(drawn.pixel(20, 20), qRgb(255, 255, 255));
  EXPECT_EQ(drawn.pixel(180, 130), qRgb(255, 255, 255));
  EXPECT_EQ(drawn, expectedRectangle(original));

  pressUndoKeys(false);
  ASSERT_TRUE(waitFor([&] { return editor.undoDepth() == 0; }));
  EXPECT_EQ(editor.resultImage(), original);
  pressUndoKeys(true);
  ASSERT_TRUE(waitFor([&] { return editor.undoDepth() == 1; }));
  EXPECT_EQ(editor.resultImage(), drawn);
  // Nothing left to redo: the keys again change nothing.
  pressUndoKeys(true);
  EXPECT_EQ(editor.undoDepth(), 1u);
  EXPECT_EQ(editor.resultImage(), drawn);
}

TEST_F(EditorX11Test, ZoomButtonsStepByAQuarterBetweenTenAndFourHundredPercent) {
  AnnotationEditor editor;
  ResultWindow window(editor, test::filledImage(imageWidth, imageHeight), QRectF(0, 0, 1200, 800));
  showOnScreen(window);
  QToolButton* zoomIn = toolButton(window, "Zoom In");
  QToolButton* zoomOut = toolButton(window, "Zoom Out");
  ASSERT_NE(zoomIn, nullptr);
  ASSERT_NE(zoomOut, nullptr);
  ASSERT_EQ(window.zoomLabelText(), "100%");
  struct Step {
    bool in;
    const char* label;
  };
  // The label shows the percentage's integer part; both ends hold however often they are pressed.
  const Step steps[] = {{true, "125%"},  {true, "156%"},  {true, "195%"},  {true, "244%"},  {true, "305%"},
                        {true, "381%"},  {true, "400%"},  {true, "400%"},  {false, "320%"}, {false, "256%"},
                        {false, "204%"}, {false, "163%"}, {false, "131%"}, {false, "104%"}, {false, "83%"},
                        {false, "67%"},  {false, "53%"},  {false, "42%"},  {false, "34%"},  {false, "27%"},
                        {false, "21%"},  {false, "17%"},  {false, "14%"},  {false, "11%"},  {false, "10%"},
                        {false, "10%"},  {true, "12%"}};
  for (const Step& step : steps) {
    clickOn(step.in ? zoomIn : zoomOut);
    EXPECT_TRUE(waitFor([&] { return window.zoomLabelText() == step.label; }, 2000))
        << (step.in ? "in" : "out") << " expected " << step.label << " got " << window.zoomLabelText().toStdString();
  }
  // The image view follows the zoom: 12.5 % of 200 × 150.
  EXPECT_NEAR(window.imageView()->width(), 25, 1);
  EXPECT_NEAR(window.imageView()->height(), 19, 1);
}

TEST_F(EditorX11Test, SaveWritesTheEditedImageFlattenedOnWhite) {
  // Transparent on the left half, so the rectangle crosses both parts.
  QImage original = test::filledImage(imageWidth, imageHeight, QColor(20, 120, 200));
  for (int y = 0; y < imageHeight; ++y) {
    for (int x = 0; x < imageWidth / 2; ++x) original.setPixelColor(x, y, QColor(0, 0, 0, 0));
  }
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath("shot.png");
  AnnotationEditor editor;
  ResultWindow window(editor, original, QRectF(0, 0, 1200, 800));
  // The file dialog is the desktop's; the window asks its prompt where to write.
  window.savePrompt = [&] { return std::optional(std::pair{path, core::ImageFormat::png}); };
  showOnScreen(window);
  clickOn(toolButton(window, "Rectangle"));
  ASSERT_TRUE(waitFor([&] { return editor.tool() == AnnotationTool::rect; }));
  dragOn(window.imageView(), dragFrom, dragTo);
  ASSERT_TRUE(waitFor([&] { return editor.undoDepth() == 1; }));
  const QImage edited = editor.resultImage();
  ASSERT_EQ(edited, expectedRectangle(original));

  QPushButton* save = nullptr;
  for (QPushButton* button : window.findChildren<QPushButton*>()) {
    if (button->text() == core::L("result.save")) save = button;
  }
  ASSERT_NE(save, nullptr);
  clickOn(save);
  ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }));

  const QImage written = QImage(path, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
  ASSERT_EQ(written.size(), QSize(imageWidth, imageHeight));
  EXPECT_EQ(written.pixel(10, 10), qRgb(255, 255, 255));
  EXPECT_EQ(written.pixel(190, 10), qRgb(20, 120, 200));
  // The tinted fill over the transparent half lands on white; over the blue half it tints blue.
  EXPECT_TRUE(test::near(written.pixel(60, 70), 255, 245, 204)) << test::describe(written.pixel(60, 70));
  EXPECT_TRUE(test::near(written.pixel(100, 30), 255, 59, 48)) << test::describe(written.pixel(100, 30));
  for (int y = 0; y < imageHeight; ++y) {
    for (int x = 0; x < imageWidth; ++x) ASSERT_EQ(qAlpha(written.pixel(x, y)), 255) << x << "," << y;
  }
  EXPECT_EQ(written, flattenOnWhite(edited).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

// Every row its own colour (red and green count the row), and a noisy band that makes the PNG
// larger than one X request may carry (16 MB), so the clipboard has to hand it over in pieces.
QImage tallResult(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  quint32 seed = 7;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      row[x] = x < 96 ? (seed >> 8) | 0xff000000u : qRgb(y & 255, (y >> 8) & 255, 60 + x % 128);
    }
  }
  return image;
}

// A result taller than 65 535 rows at 100 %: scrolled to its middle and to its end the window shows
// exactly those rows; a rectangle dragged there lands there, also on screen, and undo takes it
// away; Copy hands the whole PNG to another X program; drag-out and Save write every row.
TEST_F(EditorX11Test, ATallResultIsShownEditedCopiedAndSavedWhole) {
  constexpr int width = 300;
  constexpr int height = 70000;
  const QImage original = tallResult(width, height);
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  AnnotationEditor editor;
  ResultWindow window(editor, original, QRectF(0, 0, 1200, 800));
  window.savePrompt = [&] { return std::optional(std::pair{folder.filePath("tall.png"), core::ImageFormat::png}); };
  std::vector<QString> problems;
  window.reportProblem = [&](const QString& message, const QString& reason) { problems.push_back(reason); };
  showOnScreen(window);
  ASSERT_EQ(window.zoomLabelText(), "100%");
  ResultImageView* view = window.imageView();
  ASSERT_EQ(view->height(), height);
  QWidget* viewport = window.scrollArea()->viewport();
  QScrollBar* scroll = window.scrollArea()->verticalScrollBar();

  // The viewport's pixels against the image rows it should show at the scroll position.
  auto checkShown = [&](const char* where) {
    settle();
    const QRect onScreen(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
    const QImage shown = screenPixels(onScreen);
    ASSERT_FALSE(shown.isNull()) << where;
    const QPoint imageAt = view->mapTo(viewport, QPoint(0, 0));
    int checked = 0;
    for (int y = 0; y < shown.height(); y += 7) {
      const int row = y - imageAt.y();
      if (row < 0 || row >= height) continue;
      for (int x : {40, 150, 290}) {
        ASSERT_EQ(shown.pixel(imageAt.x() + x, y), editor.resultImage().pixel(x, row))
            << where << ": screen row " << y << " should be image row " << row << ", column " << x;
      }
      ++checked;
    }
    EXPECT_GT(checked, 50) << where;
  };
  scroll->setValue(40000);
  checkShown("row 40000");
  scroll->setValue(scroll->maximum());
  checkShown("the end");

  // A rectangle over the last rows, dragged with the mouse on the scrolled view.
  clickOn(toolButton(window, "Rectangle"));
  ASSERT_TRUE(waitFor([&] { return editor.tool() == AnnotationTool::rect; }));
  const QPoint from(60, height - 300);
  const QPoint to(240, height - 100);
  ASSERT_TRUE(view->visibleRegion().boundingRect().contains(QRect(from, to)));
  dragOn(view, from, to);
  ASSERT_TRUE(waitFor([&] { return editor.undoDepth() == 1; }));
  EXPECT_TRUE(test::near(editor.resultImage().pixel(150, height - 300), 255, 59, 48));
  EXPECT_EQ(editor.resultImage(),
            renderShape(original, AnnotationTool::rect, QColor(255, 59, 48), QPointF(from.x(), height - from.y()),
                        QPointF(to.x(), height - to.y()), 1.0, 3.0));
  checkShown("the rectangle");
  pressUndoKeys(false);
  ASSERT_TRUE(waitFor([&] { return editor.undoDepth() == 0; }));
  EXPECT_EQ(editor.resultImage(), original);
  checkShown("after undo");

  // The image sits in the middle of the window, and the crop overlay over the whole tall document
  // starts on the image: also far down, the space beside the narrow image is dimmed as cut
  // (not left inside the rectangle), and the image inside is shown as it is.
  EXPECT_NEAR(view->mapTo(viewport, view->rect().center()).x(), viewport->width() / 2, 1);
  scroll->setValue(50000);
  settle();
  const QRect onScreen(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
  const QImage before = screenPixels(onScreen);
  window.beginCrop();
  ASSERT_NE(window.cropOverlay(), nullptr);
  scroll->setValue(50000);
  settle();
  {
    const QImage shown = screenPixels(onScreen);
    const int y = viewport->height() / 2;
    const QPoint image = view->mapFrom(viewport, QPoint(0, y));
    const int imageX = -image.x();
    EXPECT_EQ(shown.pixel(imageX + 150, y), original.pixel(150, image.y()));
    for (const int x : {5, imageX + width + 50}) {
      const QRgb dimmed = shown.pixel(x, y);
      const QRgb plain = before.pixel(x, y);
      EXPECT_NEAR(qGreen(dimmed), qGreen(plain) / 2, 2)
          << x << ": " << test::describe(dimmed) << " was " << test::describe(plain);
    }
  }
  window.cancelCrop();
  scroll->setValue(scroll->maximum());

  // Another X program pastes the PNG: it arrives in pieces (INCR) and is the image, every row.
  QPushButton* copy = nullptr;
  QPushButton* save = nullptr;
  for (QPushButton* button : window.findChildren<QPushButton*>()) {
    if (button->text() == core::L("toolbar.copy")) copy = button;
    if (button->text() == core::L("result.save")) save = button;
  }
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(save, nullptr);
  clickOn(copy);
  // The reader is another X client on its own thread: this one keeps answering it.
  std::optional<QByteArray> pasted;
  bool inPieces = false;
  std::atomic<bool> done = false;
  std::thread paste([&] {
    support::XClipboardReader reader(server_.display());
    pasted = reader.read("image/png", 60000);
    inPieces = reader.lastReadWasIncremental();
    done = true;
  });
  waitFor([&] { return done.load(); }, 70000);
  paste.join();
  ASSERT_TRUE(pasted.has_value());
  EXPECT_TRUE(inPieces) << pasted->size() << " bytes";
  const QImage decoded = QImage::fromData(*pasted, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
  EXPECT_TRUE(decoded == original);

  // Dragged out, the temporary PNG file is the whole image too.
  const auto dragged = window.dragOutData();
  ASSERT_NE(dragged, nullptr);
  ASSERT_TRUE(dragged->hasUrls());
  EXPECT_TRUE(QImage(dragged->urls().first().toLocalFile()).convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
              original);

  clickOn(save);
  ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }, 30000));
  EXPECT_TRUE(problems.empty());
  EXPECT_TRUE(QImage(folder.filePath("tall.png")).convertToFormat(QImage::Format_ARGB32_Premultiplied) == original);
}

}  // namespace
}  // namespace rollagram::editor
