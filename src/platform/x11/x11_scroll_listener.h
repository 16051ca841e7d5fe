#pragma once

#include <memory>
#include <string>
#include <thread>

#include "core/scheduler.h"
#include "platform/scroll_listener.h"

namespace rollagram::platform::x11 {

// XInput2 raw events selected on the root window, on a connection and thread of its own:
// wheel buttons 4/5 and the smooth-scroll valuators of every device, injected or real.
// Nothing is grabbed, so every client still gets its events.
class X11ScrollListener final : public ScrollListener {
 public:
  X11ScrollListener(std::string displayName, core::Scheduler& scheduler);
  ~X11ScrollListener() override;

  bool start(Callback callback) override;
  void stop() override;
  bool isRunning() const override;

 private:
  struct Shared;  // what posted deliveries look at; outlives the listener while tasks are queued
  struct Session;
  void run(Session* session, std::shared_ptr<Shared> shared);

  std::string displayName_;
  core::Scheduler& scheduler_;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<Session> session_;
  std::thread thread_;
};

}  // namespace rollagram::platform::x11
