#pragma once

#include <memory>

#include "platform/fake/fake_desktop.h"
#include "platform/scroll_listener.h"

namespace rollagram::platform::fake {

// Sees every wheel event of the fake desktop (the user's and injected ones), one event per
// wheel click, and hands each to its callback on the scheduler's main queue.
class FakeScrollListener final : public ScrollListener {
 public:
  explicit FakeScrollListener(FakeDesktop& desktop);
  ~FakeScrollListener() override;

  bool start(Callback callback) override;
  void stop() override;
  bool isRunning() const override;

 private:
  struct Session;
  FakeDesktop& desktop_;
  std::shared_ptr<Session> session_;
  int token_ = 0;
};

}  // namespace rollagram::platform::fake
