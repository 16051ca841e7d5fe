#include "core/manual_scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rollagram::core {
namespace {

TEST(ManualSchedulerTest, LongDelaysFireInTimeOrderWithoutWaiting) {
  ManualScheduler scheduler(0);
  std::vector<std::string> order;
  std::vector<double> firedAt;
  auto note = [&](std::string name) {
    return [&, name] {
      order.push_back(name);
      firedAt.push_back(scheduler.now());
    };
  };
  scheduler.postAfter(120.0, note("limit"));
  scheduler.postAfter(0.3, note("settle"));
  scheduler.post(note("now"));
  scheduler.postAfter(119.99, note("last step"));
  scheduler.postAfter(0.3, note("settle again"));  // same due time: scheduling order

  scheduler.advance(119.0);
  EXPECT_EQ(order, (std::vector<std::string>{"now", "settle", "settle again"}));
  scheduler.advance(1.0);
  EXPECT_EQ(order, (std::vector<std::string>{"now", "settle", "settle again", "last step", "limit"}));
  EXPECT_DOUBLE_EQ(firedAt[0], 0.0);
  EXPECT_DOUBLE_EQ(firedAt[1], 0.3);
  EXPECT_DOUBLE_EQ(firedAt[3], 119.99);
  EXPECT_DOUBLE_EQ(firedAt[4], 120.0);
  EXPECT_DOUBLE_EQ(scheduler.now(), 120.0);
}

TEST(ManualSchedulerTest, CancelledDelayNeverRuns) {
  ManualScheduler scheduler;
  int runs = 0;
  TimerHandle handle = scheduler.postAfter(2.0, [&] { ++runs; });
  TimerHandle copy = handle;
  copy.cancel();
  EXPECT_TRUE(handle.isCancelled());
  scheduler.advance(10);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(ManualSchedulerTest, WorkScheduledWhileAdvancingRunsWhenDueWithinTheSameAdvance) {
  ManualScheduler scheduler(0);
  std::vector<double> times;
  scheduler.postAfter(1.0, [&] {
    times.push_back(scheduler.now());
    scheduler.postAfter(0.5, [&] { times.push_back(scheduler.now()); });
    scheduler.postAfter(5.0, [&] { times.push_back(scheduler.now()); });
  });
  scheduler.advance(2.0);
  EXPECT_EQ(times, (std::vector<double>{1.0, 1.5}));
  scheduler.advance(4.0);
  EXPECT_EQ(times, (std::vector<double>{1.0, 1.5, 6.0}));
}

TEST(ManualSchedulerTest, RepeatingTimerTicksAtItsIntervalUntilCancelledFromInside) {
  ManualScheduler scheduler(0);
  std::vector<double> ticks;
  TimerHandle handle;
  handle = scheduler.repeating(0.25, [&] {
    ticks.push_back(scheduler.now());
    if (ticks.size() == 4) handle.cancel();
  });
  scheduler.advance(10);
  EXPECT_EQ(ticks, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
}

TEST(ManualSchedulerTest, BackgroundWorkInlineOrDeferred) {
  ManualScheduler scheduler;
  std::vector<std::string> order;
  scheduler.runInBackground(Pool::utility, [&] { order.push_back("inline"); });
  EXPECT_EQ(order, std::vector<std::string>{"inline"});

  scheduler.setBackgroundMode(ManualScheduler::BackgroundMode::deferred);
  scheduler.runInBackground(Pool::userInitiated, [&] {
    order.push_back("stitch");
    scheduler.post([&] { order.push_back("result on main"); });
  });
  scheduler.runInBackground(Pool::utility, [&] { order.push_back("premeasure"); });
  EXPECT_EQ(scheduler.backgroundCount(), 2u);
  EXPECT_EQ(scheduler.runBackground(), 2);
  scheduler.runPending();
  EXPECT_EQ(order, (std::vector<std::string>{"inline", "stitch", "premeasure", "result on main"}));
}

}  // namespace
}  // namespace rollagram::core
