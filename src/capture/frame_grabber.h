#pragma once

#include <QImage>
#include <functional>
#include <memory>
#include <mutex>

#include "capture/capture_error.h"
#include "core/scheduler.h"

namespace rollagram::capture {

// Keeps the first complete frame of a short-lived stream for a one-shot capture. A waiting
// caller is resumed exactly once: by the first frame, by the stream's error or by the timeout,
// whichever comes first; after that the grabber hands out nothing more.
class FrameGrabber : public std::enable_shared_from_this<FrameGrabber> {
 public:
  using Continuation = std::function<void(CaptureOutcome outcome)>;

  static constexpr double kTimeoutSeconds = 2.0;

  static std::shared_ptr<FrameGrabber> create(core::Scheduler& scheduler);

  // Resumes `continuation` with the first frame. A frame that arrived before is handed out at
  // once (the latest one); otherwise the wait starts and times out after kTimeoutSeconds on the
  // scheduler. A finished grabber fails at once with frameFailed. The continuation runs on the
  // thread that resolves the wait, after the grabber's lock is released.
  void firstFrame(Continuation continuation);

  // Stream output, from any thread.
  void frameArrived(const QImage& image);
  void streamStopped(const platform::PlatformError& error);

  bool isFinished() const;

 private:
  explicit FrameGrabber(core::Scheduler& scheduler) : scheduler_(scheduler) {}
  void timedOut();

  core::Scheduler& scheduler_;
  mutable std::mutex lock_;
  Continuation continuation_;
  QImage buffered_;
  bool finished_ = false;
};

}  // namespace rollagram::capture
