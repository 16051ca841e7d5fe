// The Capture History submenu as a user sees it on a real X server: the ages in its titles as of
// the moment it opens, and the thumbnail of a tall capture showing its top. Screenshots go to
// test-output/history. One QApplication per process (ctest runs each test on its own).
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include "history/history_menu.h"
#include "history_fixture.h"
#include "support/xvfb_qt_test.h"

namespace rollagram::history {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;

class HistoryMenuX11Test : public rollagram::testing::XvfbQtTest {};

// A scrolling capture: red at the top, blue for the 5 700 rows below.
QImage tallCapture() {
  QImage image(300, 6000, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(40, 90, 220));
  QPainter(&image).fillRect(0, 0, 300, 300, QColor(230, 30, 30));
  return image;
}

TEST_F(HistoryMenuX11Test, AgesAreThoseOfTheMomentTheMenuOpensAndATallCaptureShowsItsTop) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  ManualClock clock;
  CaptureHistory history(root.path() + "/rollagram_history", clock.clock());
  history.add(tallCapture(), CaptureType::scrolling);
  QMenu menu;
  QMenu* submenu = menu.addMenu(QStringLiteral("Capture History"));
  rebuildHistoryMenu(*submenu, history, {});
  QAction* entry = submenu->actions().first();
  ASSERT_EQ(entry->text(), "Scrolling · 300×6000 · Just now");

  struct Opening {
    std::chrono::milliseconds later;
    const char* title;
    const char* shot;
  } openings[] = {{2min + 5s, "Scrolling · 300×6000 · 2m ago", "history_menu_2m.png"},
                  {1h, "Scrolling · 300×6000 · 1h ago", "history_menu_1h.png"}};
  for (const Opening& opening : openings) {
    SCOPED_TRACE(opening.title);
    clock.advance(opening.later);
    submenu->popup(QPoint(200, 200));
    ASSERT_TRUE(waitFor([&] { return submenu->windowHandle() != nullptr && submenu->windowHandle()->isExposed(); }));
    EXPECT_EQ(entry->text(), opening.title);

    // What the X server shows of the entry: its icon is the red top of the capture, as large as
    // the menu draws icons, not a sliver of the whole with the menu's background around it.
    const int side = submenu->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, submenu);
    int red = 0, blue = 0;
    auto look = [&] {
      const QRect row = submenu->actionGeometry(entry).translated(submenu->mapToGlobal(QPoint(0, 0)));
      const QImage shown = QGuiApplication::primaryScreen()
                               ->grabWindow(0, row.x(), row.y(), row.width(), row.height())
                               .toImage()
                               .convertToFormat(QImage::Format_RGB32);
      red = blue = 0;
      for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < std::min(shown.width(), 40); ++x) {
          const QRgb p = shown.pixel(x, y);
          if (qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80) ++red;
          if (qBlue(p) > 180 && qRed(p) < 80) ++blue;
        }
      }
      return red >= side * side * 3 / 4;
    };
    // The server shows the menu once Qt has painted it after the exposure.
    EXPECT_TRUE(waitFor(look, 3000)) << red << " red pixels, icon side " << side;
    EXPECT_EQ(blue, 0);
    QDir().mkpath(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR));
    const QRect menuOnScreen(submenu->mapToGlobal(QPoint(0, 0)), submenu->size());
    QGuiApplication::primaryScreen()
        ->grabWindow(0, menuOnScreen.x(), menuOnScreen.y(), menuOnScreen.width(), menuOnScreen.height())
        .save(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR "/") + opening.shot);
    submenu->hide();
    ASSERT_TRUE(waitFor([&] { return !submenu->windowHandle()->isExposed(); }));
  }
}

}  // namespace
}  // namespace rollagram::history
