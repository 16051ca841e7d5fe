#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace rollagram::platform::wayland {

// Input events sent in order at their times by a thread of their own, so that callers queue a
// wheel step to follow a pointer motion after the compositor's settle time and return at once.
// No event is sent before the one queued ahead of it. At destruction the events still queued are
// sent (without their waits), then `atEnd` runs on the sender thread.
class TimedEventQueue {
 public:
  using Clock = std::chrono::steady_clock;

  // `beforeEach` runs on the sender thread before every event (e.g. to open a session on first
  // use); `afterEach` after it (e.g. to flush a connection).
  explicit TimedEventQueue(std::function<void()> beforeEach = {}, std::function<void()> afterEach = {},
                           std::function<void()> atEnd = {});
  ~TimedEventQueue();
  TimedEventQueue(const TimedEventQueue&) = delete;
  TimedEventQueue& operator=(const TimedEventQueue&) = delete;

  // Queues `send` for `at`, or for the time of the event ahead of it if that is later; returns
  // the time it was given.
  Clock::time_point post(Clock::time_point at, std::function<void()> send);
  // Queues `send` for now, but at least `gap` after the event ahead of it.
  Clock::time_point postSpaced(Clock::duration gap, std::function<void()> send);
  // Moves every queued event, and the time the next one is queued after, `by` later: for a sender
  // that was held up (e.g. opening a session) so that the events keep their distances.
  void delayQueued(Clock::duration by);

 private:
  void run();

  std::function<void()> beforeEach_;
  std::function<void()> afterEach_;
  std::function<void()> atEnd_;
  struct Event {
    Clock::time_point at;
    std::function<void()> send;
  };
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Event> queue_;
  Clock::time_point lastQueued_{};
  bool stopping_ = false;
  std::thread sender_;
};

}  // namespace rollagram::platform::wayland
