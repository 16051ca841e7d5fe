#include "platform/wayland/timed_event_queue.h"

#include <algorithm>

namespace rollagram::platform::wayland {

TimedEventQueue::TimedEventQueue(std::function<void()> beforeEach, std::function<void()> afterEach,
                                 std::function<void()> atEnd)
    : beforeEach_(std::move(beforeEach)), afterEach_(std::move(afterEach)), atEnd_(std::move(atEnd)) {
  sender_ = std::thread(&TimedEventQueue::run, this);
}

TimedEventQueue::~TimedEventQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (sender_.joinable()) sender_.join();
}

TimedEventQueue::Clock::time_point TimedEventQueue::post(Clock::time_point at, std::function<void()> send) {
  std::lock_guard lock(mutex_);
  if (at < lastQueued_) at = lastQueued_;
  lastQueued_ = at;
  queue_.push_back({at, std::move(send)});
  wake_.notify_all();
  return at;
}

TimedEventQueue::Clock::time_point TimedEventQueue::postSpaced(Clock::duration gap, std::function<void()> send) {
  std::lock_guard lock(mutex_);
  const Clock::time_point at = std::max(Clock::now(), lastQueued_ + gap);
  lastQueued_ = at;
  queue_.push_back({at, std::move(send)});
  wake_.notify_all();
  return at;
}

void TimedEventQueue::delayQueued(Clock::duration by) {
  std::lock_guard lock(mutex_);
  for (Event& later : queue_) later.at += by;
  lastQueued_ += by;
}

void TimedEventQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopping_ && queue_.empty()) break;
    if (queue_.empty()) {
      wake_.wait(lock);
      continue;
    }
    const Clock::time_point at = queue_.front().at;
    if (!stopping_ && Clock::now() < at) {
      wake_.wait_until(lock, at);
      continue;
    }
    Event event = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    if (beforeEach_) beforeEach_();
    event.send();
    if (afterEach_) afterEach_();
    lock.lock();
  }
  lock.unlock();
  if (atEnd_) atEnd_();
}

}  // namespace rollagram::platform::wayland
