#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QMenu>

#include "history/history_menu.h"
#include "history_fixture.h"

namespace rollagram::history {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;
using testing::sizedImage;

// The submenu's items as "title" / "-" for separators / "(disabled) title".
QStringList describe(const QMenu& menu) {
  QStringList rows;
  for (const QAction* action : menu.actions()) {
    if (action->isSeparator()) {
      rows << "-";
    } else {
      rows << (action->isEnabled() ? "" : "(disabled) ") + action->text();
    }
  }
  return rows;
}

class HistoryMenuTest : public ::testing::Test {
 protected:
  void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  QTemporaryDir root;
  QString folder = root.path() + "/rollagram_history";
  ManualClock clock;
  CaptureHistory history{folder, clock.clock()};
  QMenu submenu;
  std::vector<int> opened;
  HistoryMenuActions actions{[this](int index) { opened.push_back(index); },
                             [this] {
                               history.clear();
                               rebuildHistoryMenu(submenu, history, actions);
                             }};
};

TEST_F(HistoryMenuTest, EmptyHistoryShowsOnlyTheDisabledPlaceholder) {
  submenu.addAction("stale");
  rebuildHistoryMenu(submenu, history, actions);
  EXPECT_EQ(describe(submenu), QStringList{"(disabled) No captures yet"});
}

TEST_F(HistoryMenuTest, EntriesNewestFirstWithTitlesTagsAndThumbnails) {
  history.add(sizedImage(4000, 1000), CaptureType::scrolling);
  clock.advance(5min);
  history.add(sizedImage(100, 50), CaptureType::region);
  clock.advance(2s);
  rebuildHistoryMenu(submenu, history, actions);

  EXPECT_EQ(describe(submenu),
            (QStringList{"Region · 100×50 · Just now", "Scrolling · 4000×1000 · 5m ago", "-", "Clear History"}));
  const QList<QAction*> items = submenu.actions();
  EXPECT_EQ(items[0]->data().toInt(), 0);
  EXPECT_EQ(items[1]->data().toInt(), 1);
  // The 400×100 stored thumbnail becomes a 32×8 icon; the 100×50 one 32×16.
  EXPECT_EQ(items[1]->icon().availableSizes(), QList<QSize>{QSize(32, 8)});
  EXPECT_EQ(items[0]->icon().availableSizes(), QList<QSize>{QSize(32, 16)});
  EXPECT_TRUE(items[3]->icon().isNull());

  // A thumbnail file that has gone only costs the entry its icon.
  ASSERT_TRUE(QFile::remove(folder + "/" + CaptureHistory::thumbnailFileName(history.items()[1].id)));
  rebuildHistoryMenu(submenu, history, actions);
  EXPECT_TRUE(submenu.actions()[1]->icon().isNull());
  EXPECT_EQ(submenu.actions()[1]->text(), "Scrolling · 4000×1000 · 5m ago");
}

TEST(HistoryIconSize, ThirtyTwoWideBetweenOneAndThirtyTwoHigh) {
  EXPECT_EQ(historyIconSize({400, 100}), QSize(32, 8));
  EXPECT_EQ(historyIconSize({100, 400}), QSize(32, 32));  // an old tall thumbnail: its top
  EXPECT_EQ(historyIconSize({400, 1}), QSize(32, 1));
}

TEST_F(HistoryMenuTest, ClearHistoryFromItsOwnItemLeavesThePlaceholder) {
  for (int i = 0; i < 3; ++i) history.add(sizedImage(10 + i, 10), CaptureType::region);
  rebuildHistoryMenu(submenu, history, actions);
  submenu.actions().last()->trigger();  // the rebuild runs inside the triggered item's own signal

  EXPECT_EQ(history.count(), 0);
  EXPECT_TRUE(testing::pngFiles(folder).isEmpty());
  EXPECT_EQ(describe(submenu), QStringList{"(disabled) No captures yet"});
}

TEST_F(HistoryMenuTest, ChoosingAnEntryReopensItsImageAndRecordsItAgainAsRegion) {
  const QImage third = sizedImage(300, 30, Qt::red);
  history.add(third, CaptureType::scrolling);
  history.add(sizedImage(200, 20), CaptureType::region);
  history.add(sizedImage(100, 10), CaptureType::region);
  rebuildHistoryMenu(submenu, history, actions);

  submenu.actions()[2]->trigger();
  ASSERT_EQ(opened, std::vector<int>{2});
  // What the application does with the index: reopen, and the result window records the image.
  QImage shown;
  ASSERT_TRUE(openHistoryItem(history, opened[0], [&](const QImage& image) { shown = image; }));
  EXPECT_EQ(shown, third);
  history.add(shown, CaptureType::region);

  const auto items = history.items();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].type, CaptureType::region);
  EXPECT_EQ(items[0].dimensions, "300×30");
  EXPECT_EQ(items[3].type, CaptureType::scrolling);  // the chosen entry stays
  EXPECT_EQ(items[3].image, third);

  for (int outside : {-1, 4, 100}) {
    bool called = false;
    EXPECT_FALSE(openHistoryItem(history, outside, [&](const QImage&) { called = true; })) << outside;
    EXPECT_FALSE(called) << outside;
  }
}

TEST(FindHistoryMenu, FirstItemWithTheTitleAndOnlyWhenItHasASubmenu) {
  QMenu statusMenu;
  EXPECT_EQ(findHistoryMenu(statusMenu), nullptr);
  statusMenu.addAction("Scrolling Capture");
  QMenu* history = statusMenu.addMenu("Capture History");
  EXPECT_EQ(findHistoryMenu(statusMenu), history);

  QMenu plainFirst;
  plainFirst.addAction("Capture History");
  plainFirst.addMenu("Capture History");
  EXPECT_EQ(findHistoryMenu(plainFirst), nullptr);
}

}  // namespace
}  // namespace rollagram::history
