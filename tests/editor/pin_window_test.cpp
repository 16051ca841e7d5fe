#include "editor/pin_window.h"
#include "editor/quick_access_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QToolButton>
#include <QWheelEvent>

#include "pixel_checks.h"

namespace rollagram::editor {
namespace {

void wheel(QWidget* target, QPointF at, int steps, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &event);
}

class PinWindowTest : public ::testing::Test {
 protected:
  void TearDown() override { PinWindow::closeAllPins(); }
};

TEST_F(PinWindowTest, OpensCentredAtPixelSizeAndZoomsAboutThePointer) {
  PinWindow* pin = PinWindow::pinImage(test::filledImage(200, 100), QRectF(0, 0, 1000, 800));
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(pin->geometry(), QRect(400, 350, 200, 100));
  wheel(pin, {50, 20}, 1);
  EXPECT_DOUBLE_EQ(pin->scale(), 1.1);
  EXPECT_EQ(pin->geometry(), QRect(395, 348, 220, 110));
  wheel(pin, {50, 20}, -1);
  EXPECT_NEAR(pin->scale(), 1.0, 1e-12);
  for (int i = 0; i < 10; ++i) wheel(pin, {10, 10}, 2, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(pin->opacity(), 1.0);
  for (int i = 0; i < 10; ++i) wheel(pin, {10, 10}, -3, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(pin->opacity(), 0.15);
}

TEST_F(PinWindowTest, ALongResultOpensScaledToTheLongestWindowAPinMayHave) {
  const QImage tall = test::filledImage(400, 120000, QColor(0, 90, 200));
  PinWindow* pin = PinWindow::pinImage(tall, QRectF(0, 0, 1000, 800));
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(pin->size(), QSize(27, 8192));
  EXPECT_DOUBLE_EQ(pin->scale(), 8192.0 / 120000);
  EXPECT_NEAR(QRectF(pin->geometry()).center().x(), 500, 1);
  EXPECT_NEAR(QRectF(pin->geometry()).center().y(), 400, 1);
  // It shows the image, not a part of it.
  const QImage shown = pin->grab().toImage();
  EXPECT_TRUE(test::near(shown.pixel(13, 8000), 0, 90, 200)) << test::describe(shown.pixel(13, 8000));
}

TEST_F(PinWindowTest, EscapeClosesOnePinAndCloseAllClosesEvery) {
  PinWindow* first = PinWindow::pinImage(test::filledImage(50, 50), QRectF(0, 0, 800, 600));
  PinWindow::pinImage(test::filledImage(60, 50), QRectF(0, 0, 800, 600));
  PinWindow::pinImage(test::filledImage(70, 50), QRectF(0, 0, 800, 600));
  ASSERT_EQ(PinWindow::openPins().size(), 3u);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(first, &escape);
  EXPECT_EQ(PinWindow::openPins().size(), 2u);
  PinWindow::closeAllPins();
  EXPECT_TRUE(PinWindow::openPins().empty());
  EXPECT_EQ(PinWindow::pinImage(QImage()), nullptr);
}

}  // namespace
}  // namespace rollagram::editor

namespace rollagram::editor {
namespace {

TEST(QuickAccessPanelWidget, SizesButtonsAndPlacementAboveThePoint) {
  QuickAccessPanel panel(test::filledImage(3000, 2000));
  EXPECT_EQ(panel.size(), QSize(316, 252));
  QStringList tips;
  for (QToolButton* button : panel.buttons()) tips << button->toolTip();
  EXPECT_EQ(tips, (QStringList{"Copy", "Save…", "Edit", "Pin", "Dismiss"}));
  EXPECT_EQ(panel.buttons().first()->geometry(), QRect(68, 252 - 40, 36, 36));

  int edits = 0;
  int dismissals = 0;
  panel.onEdit = [&] { ++edits; };
  panel.onDismiss = [&] { ++dismissals; };
  const QRect vis = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_TRUE(panel.showAt(QPointF(vis.center())));
  // Centred on the point with its bottom 20 points above it.
  EXPECT_EQ(panel.x(), vis.center().x() - 316 / 2);
  EXPECT_EQ(panel.geometry().bottom() + 1, vis.center().y() - 20);
  panel.buttons()[2]->click();
  EXPECT_EQ(edits, 1);
  EXPECT_TRUE(panel.isVisible());
  panel.buttons()[4]->click();
  EXPECT_EQ(dismissals, 1);
  EXPECT_FALSE(panel.isVisible());
}

}  // namespace
}  // namespace rollagram::editor
