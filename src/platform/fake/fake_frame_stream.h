#pragma once

#include <memory>

#include "platform/fake/fake_desktop.h"
#include "platform/frame_stream.h"

namespace rollagram::platform::fake {

// A stream of the fake desktop: on every tick of a repeating scheduler timer (the first one
// right after start) it renders the region; a picture equal to the last delivered one is an
// idle frame and is dropped, any other is delivered with the scheduler's time. Unlike the X11
// stream, callbacks run on the thread that drives the scheduler (the test's thread).
class FakeFrameStream final : public FrameStream {
 public:
  explicit FakeFrameStream(FakeDesktop& desktop);
  ~FakeFrameStream() override;

  std::optional<PlatformError> start(QRect region, int fps, FrameCallback onFrame, ErrorCallback onError) override;
  void stop() override;
  bool isRunning() const override;

 private:
  struct Session;
  static void tick(const std::shared_ptr<Session>& session);
  static void fail(const std::shared_ptr<Session>& session, const PlatformError& error);

  FakeDesktop& desktop_;
  std::shared_ptr<Session> session_;
};

}  // namespace rollagram::platform::fake
