// The result window's tools and outputs as a user meets them on a real X server: which tool is
// on and how its button looks, shapes dragged past the image or out of the window, the crop
// buttons, the window's size and place, and the save dialog. Screenshots go to
// test-output/editor. One QApplication per process (ctest runs each test on its own).
#include <gtest/gtest.h>

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "core/settings.h"
#include "core/texts.h"
#include "editor/annotation_render.h"
#include "editor/output.h"
#include "editor/result_image_view.h"
#include "pixel_checks.h"

// With the X headers, whose macros clash with Qt and GoogleTest: included last.
#include "editor_x11_fixture.h"

namespace rollagram::editor {
namespace {

// The tool buttons that are pressed, by tooltip.
QStringList pressedTools(const ResultWindow& window) {
  QStringList pressed;
  for (QToolButton* button : window.toolButtons()) {
    if (button->isChecked()) pressed << button->toolTip();
  }
  return pressed;
}

TEST_F(EditorX11Test, OneToolAtATimeIsShownPressedAndAFreshWindowStartsWithoutOne) {
  AnnotationEditor editor;
  auto window = std::make_unique<ResultWindow>(editor, test::filledImage(480, 410), QRectF(0, 0, 1920, 1080));
  showOnScreen(*window);
  EXPECT_EQ(editor.tool(), AnnotationTool::none);
  EXPECT_TRUE(pressedTools(*window).isEmpty());

  clickOn(toolButton(*window, "Rectangle"));
  ASSERT_TRUE(waitFor([&] { return editor.tool() == AnnotationTool::rect; }));
  EXPECT_EQ(pressedTools(*window), QStringList{"Rectangle"});
  settle();
  const QImage pressed = saveWindow(*window, "tool_rectangle_pressed.png");
  // The pressed button is drawn unlike its neighbours (sunken), not only flagged.
  QToolButton* rectangle = toolButton(*window, "Rectangle");
  QToolButton* circle = toolButton(*window, "Circle");
  const QPoint rectangleAt = rectangle->mapTo(window.get(), QPoint(4, rectangle->height() / 2));
  const QPoint circleAt = circle->mapTo(window.get(), QPoint(4, circle->height() / 2));
  EXPECT_NE(pressed.pixel(rectangleAt), pressed.pixel(circleAt))
      << test::describe(pressed.pixel(rectangleAt)) << " vs " << test::describe(pressed.pixel(circleAt));

  // The active tool's button again keeps the tool, as its pressed look says.
  clickOn(rectangle);
  settle();
  EXPECT_EQ(editor.tool(), AnnotationTool::rect);
  EXPECT_EQ(pressedTools(*window), QStringList{"Rectangle"});

  // Another tool, then mosaic: each takes the place of the one before.
  clickOn(toolButton(*window, "Arrow"));
  ASSERT_TRUE(waitFor([&] { return editor.tool() == AnnotationTool::arrow; }));
  EXPECT_EQ(pressedTools(*window), QStringList{"Arrow"});
  clickOn(toolButton(*window, "Mosaic"));
  ASSERT_TRUE(waitFor([&] { return editor.mosaicMode(); }));
  EXPECT_EQ(editor.tool(), AnnotationTool::none);
  EXPECT_EQ(pressedTools(*window), QStringList{"Mosaic"});
  clickOn(toolButton(*window, "Mosaic"));
  settle();
  EXPECT_TRUE(editor.mosaicMode());
  EXPECT_EQ(pressedTools(*window), QStringList{"Mosaic"});
  saveWindow(*window, "tool_mosaic_pressed.png");

  // Crop ends the tools, and no button stays pressed.
  clickOn(toolButton(*window, "Arrow"));
  ASSERT_TRUE(waitFor([&] { return editor.tool() == AnnotationTool::arrow; }));
  clickOn(toolButton(*window, "Crop"));
  ASSERT_TRUE(waitFor([&] { return window->cropOverlay() != nullptr; }));
  EXPECT_EQ(editor.tool(), AnnotationTool::none);
  EXPECT_TRUE(pressedTools(*window).isEmpty());
  window->cancelCrop();

  // The next result opens without the tool the last window had.
  clickOn(toolButton(*window, "Pencil"));
  ASSERT_TRUE(waitFor([&] { return editor.tool() == AnnotationTool::brush; }));
  window->close();
  window.reset();
  ResultWindow next(editor, test::filledImage(480, 410), QRectF(0, 0, 1920, 1080));
  showOnScreen(next);
  EXPECT_EQ(editor.tool(), AnnotationTool::none);
  EXPECT_FALSE(editor.mosaicMode());
  EXPECT_TRUE(pressedTools(next).isEmpty());
  saveWindow(next, "tool_none_in_a_fresh_window.png");
}

// What the X server shows of the image view, against the image the editor holds.
void expectShownIsTheResult(const QImage& shown, const QImage& result) {
  ASSERT_EQ(shown.size(), result.size());
  const QImage expected = result.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      ASSERT_EQ(shown.pixel(x, y), expected.pixel(x, y)) << "pixel " << x << "," << y;
    }
  }
}

TEST_F(EditorX11Test, AShapeDraggedPastTheImageIsSavedAndCopiedAsItWasShown) {
  constexpr int width = 200;
  constexpr int height = 150;
  const QImage original = test::filledImage(width, height, QColor(20, 120, 200));
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  AnnotationEditor editor;
  ResultWindow window(editor, original, QRectF(0, 0, 1920, 1080));
  window.savePrompt = [&] { return std::optional(std::pair{folder.filePath("past.png"), core::ImageFormat::png}); };
  showOnScreen(window);
  ASSERT_EQ(window.zoomLabelText(), "100%");
  ResultImageView* view = window.imageView();
  clickOn(toolButton(window, "Rectangle"));
  ASSERT_TRUE(waitFor([&] { return editor.tool() == AnnotationTool::rect; }));

  // From inside the image to 60 points right of it, still inside the window (the toolbar makes
  // the window wider than the image).
  const QPoint from(120, 40);
  const QPoint to(width + 60, 100);
  ASSERT_TRUE(window.rect().contains(view->mapTo(&window, to)));
  movePointerTo(view, from);
  pressButton(true);
  for (int step = 1; step <= 4; ++step) movePointerTo(view, from + (to - from) * step / 4);
  settle();
  const QRect viewOnScreen(view->mapToGlobal(QPoint(0, 0)), view->size());
  const QImage whileDragging = screenPixels(viewOnScreen);
  saveWindow(window, "shape_past_the_image_dragging.png");
  pressButton(false);
  ASSERT_TRUE(waitFor([&] { return editor.undoDepth() == 1; }));

  // Committed where it was let go, clipped to the image: the same pixels the drag showed.
  const QImage expected = renderShape(original, AnnotationTool::rect, QColor(255, 59, 48),
                                      QPointF(from.x(), height - from.y()), QPointF(to.x(), height - to.y()), 1.0, 3.0);
  EXPECT_EQ(editor.resultImage(), expected);
  EXPECT_TRUE(test::near(editor.resultImage().pixel(160, 40), 255, 59, 48)) << "the top edge reaches the image's side";
  expectShownIsTheResult(whileDragging, editor.resultImage());
  settle();
  expectShownIsTheResult(screenPixels(viewOnScreen), editor.resultImage());
  saveWindow(window, "shape_past_the_image_released.png");

  // A drag that leaves the window ends the shape at the window's edge at once; coming back and
  // letting go adds nothing.
  clickOn(toolButton(window, "Line"));
  ASSERT_TRUE(waitFor([&] { return editor.tool() == AnnotationTool::line; }));
  const QPoint start(20, 120);
  movePointerTo(view, start);
  pressButton(true);
  movePointerTo(view, QPoint(100, 130));
  const QPoint outside = view->mapFrom(&window, QPoint(-40, window.height() + 40));
  movePointerTo(view, outside);
  ASSERT_TRUE(waitFor([&] { return editor.undoDepth() == 2; }));
  EXPECT_TRUE(editor.preview().pixels.isNull());
  const QImage ended = editor.resultImage();
  movePointerTo(view, QPoint(150, 20));
  pressButton(false);
  settle();
  EXPECT_EQ(editor.undoDepth(), 2u);
  EXPECT_EQ(editor.resultImage(), ended);
  expectShownIsTheResult(screenPixels(viewOnScreen), editor.resultImage());
  saveWindow(window, "shape_out_of_the_window.png");

  for (QPushButton* button : window.findChildren<QPushButton*>()) {
    if (button->text() == core::L("result.save")) clickOn(button);
  }
  ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }));
  EXPECT_EQ(QImage(folder.filePath("past.png")).convertToFormat(QImage::Format_ARGB32_Premultiplied),
            editor.resultImage());
}

TEST_F(EditorX11Test, CropButtonsAreLabelledAndInViewOverEveryResult) {
  struct Case {
    QSize image;
    const char* shot;
  } cases[] = {{{480, 410}, "crop_buttons.png"}, {{400, 3000}, "crop_buttons_tall.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    AnnotationEditor editor;
    ResultWindow window(editor, test::filledImage(c.image.width(), c.image.height(), QColor(90, 160, 90)),
                        QRectF(0, 0, 1920, 1080));
    showOnScreen(window);
    clickOn(toolButton(window, "Crop"));
    ASSERT_TRUE(waitFor([&] { return window.cropOverlay() != nullptr; }));
    QPushButton* cancel = window.cropCancelButton();
    QPushButton* confirm = window.cropConfirmButton();
    ASSERT_TRUE(waitFor([&] { return cancel->isVisible() && confirm->isVisible(); }));
    settle();
    saveWindow(window, QString::fromLatin1(c.shot));
    const QWidget* viewport = window.scrollArea()->viewport();
    const QRect visible(viewport->mapTo(&window, QPoint(0, 0)), viewport->size());
    for (QPushButton* button : {cancel, confirm}) {
      SCOPED_TRACE(button->text().toStdString());
      EXPECT_FALSE(button->text().isEmpty());
      // Wholly over the visible image area (so not under the toolbar), and wide enough for its label.
      EXPECT_TRUE(visible.contains(QRect(button->mapTo(&window, QPoint(0, 0)), button->size())));
      EXPECT_GE(button->width(), button->sizeHint().width());
      EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()));
    }
    // Real clicks: Cancel ends the crop; Confirm cuts the image to the rectangle.
    clickOn(cancel);
    ASSERT_TRUE(waitFor([&] { return window.cropOverlay() == nullptr; }));
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_EQ(editor.resultImage().size(), c.image);
    clickOn(toolButton(window, "Crop"));
    ASSERT_TRUE(waitFor([&] { return window.cropOverlay() != nullptr && confirm->isVisible(); }));
    settle();
    clickOn(confirm);
    ASSERT_TRUE(waitFor([&] { return window.cropOverlay() == nullptr; }));
    EXPECT_EQ(editor.resultImage().height(), c.image.height() - 40);  // 20 points off the top and the bottom
  }
}

TEST_F(EditorX11Test, TheWindowFitsTheImageWithinTheScreenAndOpensInItsMiddle) {
  const QSize screen = QGuiApplication::primaryScreen()->size();
  const QRectF visible(QPointF(0, 0), QSizeF(screen));
  struct Case {
    QSize image;
    const char* shot;
  } cases[] = {{{480, 410}, "window_small_result.png"},
               {{1200, 700}, "window_medium_result.png"},
               {{2600, 5000}, "window_large_result.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    AnnotationEditor editor;
    ResultWindow window(editor, test::filledImage(c.image.width(), c.image.height(), QColor(200, 120, 40)), visible);
    showOnScreen(window);
    settle();
    saveScreen(QRect(QPoint(0, 0), screen), QString::fromLatin1(c.shot));
    const QRect placed(window.mapToGlobal(QPoint(0, 0)), window.size());
    EXPECT_NEAR(placed.center().x(), screen.width() / 2, 2);
    EXPECT_NEAR(placed.center().y(), screen.height() / 2, 2);
    EXPECT_LE(window.width(), int(0.9 * screen.width()));
    EXPECT_LE(window.height(), int(0.9 * screen.height()));
    const QWidget* viewport = window.scrollArea()->viewport();
    const bool fits = c.image.width() < 0.85 * screen.width() && c.image.height() < 0.85 * screen.height();
    if (fits) {
      // All of the image at natural size, no scroll bars, the window no taller than it needs.
      EXPECT_EQ(window.zoomLabelText(), "100%");
      EXPECT_FALSE(window.scrollArea()->verticalScrollBar()->isVisible());
      EXPECT_FALSE(window.scrollArea()->horizontalScrollBar()->isVisible());
      EXPECT_EQ(viewport->height(), c.image.height());
      EXPECT_GE(viewport->width(), c.image.width());
    } else {
      // Wider than the screen allows: fitted to the width, scrolled vertically.
      EXPECT_EQ(window.imageView()->width(), viewport->width());
      EXPECT_FALSE(window.scrollArea()->horizontalScrollBar()->isVisible());
    }
  }
}

// Answers the save dialog the way a user does: types the name into its field and presses Return.
// `seen` gets the folder the dialog opened in.
void answerSaveDialog(EditorX11Test& test, Display* display, const QString& name, QString* seen) {
  QTimer::singleShot(50, [&test, display, name, seen] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      answerSaveDialog(test, display, name, seen);
      return;
    }
    *seen = dialog->directory().absolutePath();
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    dialog->activateWindow();
    field->setFocus();
    field->selectAll();
    field->insert(name);
    QTimer::singleShot(300, [display] {
      const KeyCode enter = XKeysymToKeycode(display, XK_Return);
      XTestFakeKeyEvent(display, enter, True, 0);
      XTestFakeKeyEvent(display, enter, False, 0);
      XFlush(display);
    });
  });
}

TEST_F(EditorX11Test, SaveDialogWritesTheFormatOfTheTypedExtensionAndRemembersTheFolder) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  core::Settings::setShared(std::make_shared<core::Settings>(home.filePath("rollagram.conf")));
  ASSERT_TRUE(QDir(home.path()).mkpath("shots"));
  const QString shots = QDir(home.filePath("shots")).absolutePath();

  const QImage original = test::filledImage(120, 90, QColor(30, 160, 90));
  struct Step {
    QString typed;
    const char* magic;
  } steps[] = {{shots + "/first.jpg", "\xFF\xD8\xFF"}, {"second.pdf", "%PDF"}, {"third", "\x89PNG"}};
  QString openedIn;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.typed.toStdString());
    AnnotationEditor editor;
    ResultWindow window(editor, original, QRectF(0, 0, 1920, 1080));
    showOnScreen(window);
    // The PNG filter is the one chosen (the default format); the typed name decides.
    answerSaveDialog(*this, reader_, step.typed, &openedIn);
    window.saveResult();
    ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }));
    if (step.typed.startsWith('/')) continue;
    // Later saves open in the folder of the first.
    EXPECT_EQ(openedIn, shots);
  }
  QFile jpeg(shots + "/first.jpg");
  ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
  EXPECT_TRUE(jpeg.read(3).startsWith(steps[0].magic));
  EXPECT_EQ(QImage(shots + "/first.jpg", "JPEG").size(), original.size());
  QFile pdf(shots + "/second.pdf");
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(pdf.read(4).startsWith(steps[1].magic));
  QFile png(shots + "/third.png");  // no extension typed: the chosen filter's is added
  ASSERT_TRUE(png.open(QIODevice::ReadOnly));
  EXPECT_TRUE(png.read(4).startsWith(steps[2].magic));
  core::Settings::setShared(nullptr);
}

}  // namespace
}  // namespace rollagram::editor
