#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "core/scheduler.h"

namespace rollagram::core {

// A scheduler on virtual time for tests. Nothing runs until the test calls advance() or
// runPending(); then due work runs on the calling thread in order of due time, and work
// due at the same time in the order it was scheduled. A 120-second delay costs nothing.
class ManualScheduler final : public Scheduler {
 public:
  enum class BackgroundMode {
    inlineNow,  // background work runs at once, on the thread that schedules it
    deferred,   // background work waits for runBackground()
  };

  explicit ManualScheduler(double startTime = 1000.0);

  void post(Task work) override;
  TimerHandle postAfter(double delaySeconds, Task work) override;
  TimerHandle repeating(double intervalSeconds, Task work) override;
  double now() const override;
  void runInBackground(Pool pool, Task work) override;
  bool isMainThread() const override;

  // Moves the clock forward by seconds, running everything that falls due on the way
  // (including work scheduled by that work). The clock reads each task's due time while it runs.
  void advance(double seconds);
  // Runs what is due now, without moving the clock.
  void runPending() { advance(0); }
  // Runs deferred background work (and what it schedules in the background) until none is left.
  // Returns the number of tasks run.
  int runBackground();

  void setBackgroundMode(BackgroundMode mode);
  std::size_t pendingCount() const;
  std::size_t backgroundCount() const;

 private:
  struct Entry {
    Task work;
    TimerHandle handle;
    double interval = 0;  // > 0 for repeating timers
  };
  using Key = std::pair<double, std::uint64_t>;

  void schedule(double due, Entry entry);

  mutable std::mutex mutex_;
  double now_;
  std::uint64_t sequence_ = 0;
  std::map<Key, Entry> queue_;
  std::deque<std::pair<Pool, Task>> background_;
  BackgroundMode backgroundMode_ = BackgroundMode::inlineNow;
  std::thread::id mainThread_;
};

}  // namespace rollagram::core
