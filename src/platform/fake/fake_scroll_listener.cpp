#include "platform/fake/fake_scroll_listener.h"

#include <atomic>

namespace rollagram::platform::fake {

struct FakeScrollListener::Session {
  Callback callback;
  std::atomic<bool> active{true};
};

FakeScrollListener::FakeScrollListener(FakeDesktop& desktop) : desktop_(desktop) {}

FakeScrollListener::~FakeScrollListener() { stop(); }

bool FakeScrollListener::start(Callback callback) {
  if (session_ || !desktop_.inputMonitoringAvailable()) return false;
  auto session = std::make_shared<Session>();
  session->callback = std::move(callback);
  session_ = session;
  std::weak_ptr<Session> weak = session;
  core::Scheduler& scheduler = desktop_.scheduler();
  token_ = desktop_.addListener([weak, &scheduler](const ScrollEvent& event) {
    scheduler.post([weak, event] {
      // Events still queued when the listener stopped are discarded.
      if (auto s = weak.lock(); s && s->active.load()) s->callback(event);
    });
  });
  return true;
}

void FakeScrollListener::stop() {
  if (!session_) return;
  session_->active.store(false);
  desktop_.removeListener(token_);
  session_.reset();
}

bool FakeScrollListener::isRunning() const { return session_ != nullptr; }

}  // namespace rollagram::platform::fake
