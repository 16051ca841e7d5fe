#include "core/manual_scheduler.h"

#include <algorithm>

namespace rollagram::core {

ManualScheduler::ManualScheduler(double startTime) : now_(startTime), mainThread_(std::this_thread::get_id()) {}

void ManualScheduler::schedule(double due, Entry entry) {
  std::lock_guard lock(mutex_);
  queue_.emplace(Key{due, sequence_++}, std::move(entry));
}

void ManualScheduler::post(Task work) {
  double due;
  {
    std::lock_guard lock(mutex_);
    due = now_;
  }
  schedule(due, Entry{std::move(work), newHandle(), 0});
}

TimerHandle ManualScheduler::postAfter(double delaySeconds, Task work) {
  TimerHandle handle = newHandle();
  double due;
  {
    std::lock_guard lock(mutex_);
    due = now_ + std::max(0.0, delaySeconds);
  }
  schedule(due, Entry{std::move(work), handle, 0});
  return handle;
}

TimerHandle ManualScheduler::repeating(double intervalSeconds, Task work) {
  TimerHandle handle = newHandle();
  const double interval = std::max(1e-6, intervalSeconds);
  double due;
  {
    std::lock_guard lock(mutex_);
    due = now_ + interval;
  }
  schedule(due, Entry{std::move(work), handle, interval});
  return handle;
}

double ManualScheduler::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void ManualScheduler::advance(double seconds) {
  double target;
  {
    std::lock_guard lock(mutex_);
    target = now_ + std::max(0.0, seconds);
  }
  for (;;) {
    Entry entry;
    double due;
    {
      std::lock_guard lock(mutex_);
      auto first = queue_.begin();
      if (first == queue_.end() || first->first.first > target) break;
      due = first->first.first;
      entry = std::move(first->second);
      queue_.erase(first);
      now_ = std::max(now_, due);
    }
    if (entry.handle.isCancelled()) continue;
    entry.work();
    if (entry.interval > 0 && !entry.handle.isCancelled()) {
      const double next = due + entry.interval;
      schedule(next, std::move(entry));
    }
  }
  std::lock_guard lock(mutex_);
  now_ = std::max(now_, target);
}

void ManualScheduler::runInBackground(Pool pool, Task work) {
  {
    std::lock_guard lock(mutex_);
    if (backgroundMode_ == BackgroundMode::deferred) {
      background_.emplace_back(pool, std::move(work));
      return;
    }
  }
  work();
}

int ManualScheduler::runBackground() {
  int count = 0;
  for (;;) {
    Task work;
    {
      std::lock_guard lock(mutex_);
      if (background_.empty()) break;
      work = std::move(background_.front().second);
      background_.pop_front();
    }
    work();
    ++count;
  }
  return count;
}

void ManualScheduler::setBackgroundMode(BackgroundMode mode) {
  std::lock_guard lock(mutex_);
  backgroundMode_ = mode;
}

std::size_t ManualScheduler::pendingCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(queue_.begin(), queue_.end(), [](const auto& e) { return !e.second.handle.isCancelled(); }));
}

std::size_t ManualScheduler::backgroundCount() const {
  std::lock_guard lock(mutex_);
  return background_.size();
}

bool ManualScheduler::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

}  // namespace rollagram::core
