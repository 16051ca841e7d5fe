#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace rollagram::core {

using Task = std::function<void()>;

// Background pools, by the kind of work they carry.
enum class Pool {
  utility,        // long-running work the user is not waiting for (premeasuring frames)
  userInitiated,  // work the user waits for (stitching, OCR, injection steps)
};

// Handle of a delayed or repeating task. Copies share the same task; cancelling is
// thread-safe and idempotent, and a cancelled task never runs again.
class TimerHandle {
 public:
  TimerHandle() = default;
  explicit TimerHandle(std::shared_ptr<std::atomic<bool>> cancelled) : cancelled_(std::move(cancelled)) {}

  void cancel() const {
    if (cancelled_) cancelled_->store(true);
  }
  bool isCancelled() const { return !cancelled_ || cancelled_->load(); }
  bool isValid() const { return cancelled_ != nullptr; }

 private:
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

// All timing of the program goes through a Scheduler: the main queue, delays, repeating
// timers, the media clock and the background pools. The program uses QtScheduler; tests use
// ManualScheduler, whose clock only moves when the test advances it.
class Scheduler {
 public:
  virtual ~Scheduler() = default;
  Scheduler() = default;
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Runs work on the main queue, after what is already queued. Callable from any thread.
  virtual void post(Task work) = 0;
  // Runs work on the main queue once delaySeconds have passed. Callable from any thread.
  virtual TimerHandle postAfter(double delaySeconds, Task work) = 0;
  // Runs work on the main queue every intervalSeconds until the handle is cancelled.
  virtual TimerHandle repeating(double intervalSeconds, Task work) = 0;
  // The media clock, in seconds.
  virtual double now() const = 0;
  // Runs work on a background pool.
  virtual void runInBackground(Pool pool, Task work) = 0;
  // True on the thread that runs the main queue.
  virtual bool isMainThread() const = 0;

 protected:
  static TimerHandle newHandle() { return TimerHandle(std::make_shared<std::atomic<bool>>(false)); }
};

}  // namespace rollagram::core
