#include "capture/frame_grabber.h"

namespace rollagram::capture {

std::shared_ptr<FrameGrabber> FrameGrabber::create(core::Scheduler& scheduler) {
  return std::shared_ptr<FrameGrabber>(new FrameGrabber(scheduler));
}

void FrameGrabber::firstFrame(Continuation continuation) {
  std::unique_lock guard(lock_);
  if (finished_) {
    guard.unlock();
    continuation(CaptureOutcome{{}, CaptureFailure::of(CaptureError::frameFailed)});
    return;
  }
  if (!buffered_.isNull()) {
    QImage image = std::move(buffered_);
    buffered_ = QImage();
    finished_ = true;
    guard.unlock();
    continuation(CaptureOutcome{std::move(image), std::nullopt});
    return;
  }
  continuation_ = std::move(continuation);
  guard.unlock();
  std::weak_ptr<FrameGrabber> weak = weak_from_this();
  scheduler_.postAfter(kTimeoutSeconds, [weak] {
    if (auto grabber = weak.lock()) grabber->timedOut();
  });
}

void FrameGrabber::timedOut() {
  std::unique_lock guard(lock_);
  Continuation waiting = std::move(continuation_);
  continuation_ = nullptr;
  finished_ = true;
  guard.unlock();
  if (waiting) waiting(CaptureOutcome{{}, CaptureFailure::of(CaptureError::timeout)});
}

void FrameGrabber::frameArrived(const QImage& image) {
  if (image.isNull()) return;
  std::unique_lock guard(lock_);
  if (continuation_) {
    Continuation waiting = std::move(continuation_);
    continuation_ = nullptr;
    finished_ = true;
    guard.unlock();
    waiting(CaptureOutcome{image, std::nullopt});
    return;
  }
  if (finished_) return;
  buffered_ = image;  // the latest frame wins
}

void FrameGrabber::streamStopped(const platform::PlatformError& error) {
  std::unique_lock guard(lock_);
  Continuation waiting = std::move(continuation_);
  continuation_ = nullptr;
  finished_ = true;
  guard.unlock();
  if (waiting) waiting(CaptureOutcome{{}, CaptureFailure::of(error)});
}

bool FrameGrabber::isFinished() const {
  std::lock_guard guard(lock_);
  return finished_;
}

}  // namespace rollagram::capture
