#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <atomic>
#include <thread>

#include "history/history_menu.h"
#include "history_fixture.h"

namespace rollagram::history {
namespace {

// Captures finishing on background threads (and a clear among them) while the main thread keeps
// rebuilding the submenu: no torn list, and at the end the folder holds exactly the listed files.
TEST(HistoryConcurrency, AddsOnThreadsWhileTheMenuIsRebuilt) {
  QTemporaryDir root;
  const QString folder = root.path() + "/rollagram_history";
  // Every reading of this clock is later than the one before, so the order check below is exact.
  std::atomic<int> ticks{0};
  CaptureHistory history(folder, [&ticks] { return TimePoint(std::chrono::milliseconds(1'000'000 + ticks++)); });
  ASSERT_TRUE(history.storageUsable());
  QMenu submenu;
  const HistoryMenuActions actions{[](int) {}, [] {}};

  constexpr int kThreads = 4, kAddsPerThread = 30;
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kAddsPerThread; ++i) {
        history.add(testing::sizedImage(20 + t, 10 + i, QColor(t * 60, i * 8, 100)), CaptureType::region);
        if (t == 0 && i == kAddsPerThread / 2) history.clear();
      }
      running.fetch_sub(1);
    });
  }
  int rebuilds = 0;
  while (running.load() > 0 || rebuilds < 50) {
    rebuildHistoryMenu(submenu, history, actions);
    const int entries = int(submenu.actions().size()) - 2;  // separator and "Clear History"
    EXPECT_TRUE(entries == -1 || (entries >= 1 && entries <= CaptureHistory::maxItems)) << entries;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ++rebuilds;
  }
  for (std::thread& thread : threads) thread.join();

  const auto items = history.items();
  EXPECT_EQ(items.size(), size_t(CaptureHistory::maxItems));
  for (size_t i = 1; i < items.size(); ++i) EXPECT_GT(items[i - 1].timestamp, items[i].timestamp) << i;
  EXPECT_EQ(testing::pngFiles(folder), testing::expectedFiles(items));
  rebuildHistoryMenu(submenu, history, actions);
  EXPECT_EQ(submenu.actions().size(), qsizetype(CaptureHistory::maxItems + 2));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace rollagram::history
