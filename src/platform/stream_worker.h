#pragma once

#include <atomic>
#include <thread>
#include <utility>

namespace rollagram::platform {

// A frame stream's capture thread and the pipe that stop() writes to wake it wherever it waits.
class StreamWorker {
 public:
  StreamWorker() = default;
  ~StreamWorker() { stop(); }
  StreamWorker(const StreamWorker&) = delete;
  StreamWorker& operator=(const StreamWorker&) = delete;

  // Opens the pipe and runs body(args...) on a new thread; false when the pipe cannot be made.
  template <typename Body, typename... Args>
  bool start(Body&& body, Args&&... args) {
    if (!openPipe()) return false;
    stopRequested_.store(false);
    thread_ = std::thread(std::forward<Body>(body), std::forward<Args>(args)...);
    return true;
  }
  // Wakes the thread, waits for it and closes the pipe; harmless when nothing runs.
  void stop();

  bool isStarted() const { return thread_.joinable(); }
  bool isRunning() const { return thread_.joinable() && !stopRequested_.load(); }
  // Becomes readable once stop() is called: the thread polls it beside its own descriptors.
  int stopFd() const { return pipe_[0]; }

 private:
  bool openPipe();

  std::thread thread_;
  int pipe_[2] = {-1, -1};
  std::atomic<bool> stopRequested_{false};
};

}  // namespace rollagram::platform
