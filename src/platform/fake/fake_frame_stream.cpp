#include "platform/fake/fake_frame_stream.h"

#include <mutex>

namespace rollagram::platform::fake {

struct FakeFrameStream::Session {
  explicit Session(FakeDesktop& d) : desktop(d) {}
  FakeDesktop& desktop;
  std::mutex mutex;
  FrameCallback onFrame;
  ErrorCallback onError;
  bool running = false;
  QRect region;
  QImage last;
  int token = -1;
  core::TimerHandle timer;
};

FakeFrameStream::FakeFrameStream(FakeDesktop& desktop) : desktop_(desktop) {}

FakeFrameStream::~FakeFrameStream() { stop(); }

std::optional<PlatformError> FakeFrameStream::start(QRect region, int fps, FrameCallback onFrame,
                                                    ErrorCallback onError) {
  if (session_) {
    std::lock_guard lock(session_->mutex);
    if (session_->running) {
      return PlatformError{PlatformError::Kind::failed, QStringLiteral("FakeFrameStream"), 1,
                           QStringLiteral("the stream is already running")};
    }
  }
  auto session = std::make_shared<Session>(desktop_);
  session->onFrame = std::move(onFrame);
  session->onError = std::move(onError);
  session->region = region;
  session_ = session;

  if (auto error = desktop_.takeStreamStartError()) return error;
  if (!desktop_.screenCapturePermitted()) {
    return PlatformError{PlatformError::Kind::unavailable, QStringLiteral("FakeFrameStream"), 2,
                         QStringLiteral("the screen cannot be captured")};
  }
  const QRect screen(QPoint(0, 0), desktop_.screenSize());
  if (region.isEmpty() || !screen.contains(region) || fps <= 0) {
    return PlatformError{PlatformError::Kind::failed, QStringLiteral("FakeFrameStream"), 3,
                         QStringLiteral("the region does not lie on the screen")};
  }

  std::weak_ptr<Session> weak = session;
  session->running = true;
  auto run = [weak] {
    if (auto s = weak.lock()) tick(s);
  };
  session->token = desktop_.registerStream(
      region, fps,
      [weak](const PlatformError& error) {
        if (auto s = weak.lock()) fail(s, error);
      },
      run);
  auto& scheduler = desktop_.scheduler();
  scheduler.post(run);
  session->timer = scheduler.repeating(1.0 / fps, run);
  return std::nullopt;
}

void FakeFrameStream::tick(const std::shared_ptr<Session>& session) {
  FrameCallback onFrame;
  QImage image;
  {
    std::lock_guard lock(session->mutex);
    if (!session->running || session->desktop.streamsPaused()) return;
    image = session->desktop.renderRegion(session->region);
    const bool complete = session->last.isNull() || image != session->last;
    session->desktop.updateStream(session->token, complete);
    if (!complete) return;
    session->last = image;
    onFrame = session->onFrame;
  }
  if (onFrame) onFrame(image, session->desktop.scheduler().now());
}

void FakeFrameStream::fail(const std::shared_ptr<Session>& session, const PlatformError& error) {
  ErrorCallback onError;
  {
    std::lock_guard lock(session->mutex);
    if (!session->running) return;
    session->running = false;
    session->timer.cancel();
    session->desktop.endStream(session->token);
    onError = session->onError;
  }
  if (onError) onError(error);
}

void FakeFrameStream::stop() {
  if (!session_) return;
  {
    std::lock_guard lock(session_->mutex);
    if (session_->running) session_->desktop.endStream(session_->token);
    session_->running = false;
    session_->timer.cancel();
    session_->onFrame = nullptr;
    session_->onError = nullptr;
  }
  session_.reset();
}

bool FakeFrameStream::isRunning() const {
  if (!session_) return false;
  std::lock_guard lock(session_->mutex);
  return session_->running;
}

}  // namespace rollagram::platform::fake
