#include "core/qt_scheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <thread>
#include <vector>

namespace rollagram::core {
namespace {

// Spins the event loop until done() or a generous limit (the limit only keeps a broken
// build from hanging; nothing is timed).
template <typename Done>
bool spinUntil(Done done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}

TEST(QtSchedulerTest, RunsMainQueueWorkInOrderAndDelaysAfterPosts) {
  QtScheduler scheduler;
  std::vector<int> order;
  scheduler.postAfter(0.02, [&] { order.push_back(3); });
  scheduler.post([&] { order.push_back(1); });
  scheduler.post([&] { order.push_back(2); });
  ASSERT_TRUE(spinUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(QtSchedulerTest, BackgroundResultComesBackToTheMainThread) {
  QtScheduler scheduler;
  std::atomic<bool> ranOffMain{false};
  bool deliveredOnMain = false;
  bool done = false;
  scheduler.runInBackground(Pool::userInitiated, [&] {
    ranOffMain = !scheduler.isMainThread();
    scheduler.post([&] {
      deliveredOnMain = scheduler.isMainThread();
      done = true;
    });
  });
  ASSERT_TRUE(spinUntil([&] { return done; }));
  EXPECT_TRUE(ranOffMain);
  EXPECT_TRUE(deliveredOnMain);
}

TEST(QtSchedulerTest, CancelStopsDelaysAndRepeatingTimers) {
  QtScheduler scheduler;
  int delayed = 0;
  int ticks = 0;
  bool sentinel = false;
  TimerHandle once = scheduler.postAfter(0.01, [&] { ++delayed; });
  once.cancel();
  TimerHandle timer;
  timer = scheduler.repeating(0.005, [&] {
    if (++ticks == 3) timer.cancel();
  });
  scheduler.postAfter(0.1, [&] { sentinel = true; });
  ASSERT_TRUE(spinUntil([&] { return sentinel; }));
  EXPECT_EQ(delayed, 0);
  EXPECT_EQ(ticks, 3);
}

TEST(QtSchedulerTest, MediaClockIsMonotonic) {
  QtScheduler scheduler;
  const double a = scheduler.now();
  const double b = scheduler.now();
  EXPECT_GT(a, 0);
  EXPECT_GE(b, a);
}

}  // namespace
}  // namespace rollagram::core
