#pragma once

#include <QObject>
#include <QThreadPool>
#include <memory>
#include <thread>

#include "core/scheduler.h"

namespace rollagram::core {

// Scheduler over the Qt event loop of the thread that creates it (the main thread) and two
// QThreadPools. Waits for background work to finish when destroyed.
class QtScheduler final : public Scheduler {
 public:
  QtScheduler();
  ~QtScheduler() override;

  void post(Task work) override;
  TimerHandle postAfter(double delaySeconds, Task work) override;
  TimerHandle repeating(double intervalSeconds, Task work) override;
  double now() const override;
  void runInBackground(Pool pool, Task work) override;
  bool isMainThread() const override;

  QThreadPool& pool(Pool which);

 private:
  void onMain(Task work);

  std::unique_ptr<QObject> context_;
  std::thread::id mainThread_;
  QThreadPool utility_;
  QThreadPool userInitiated_;
};

}  // namespace rollagram::core
