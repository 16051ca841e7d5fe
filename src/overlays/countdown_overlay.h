#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "core/scheduler.h"
#include "platform/platform.h"

class QLabel;
class QWidget;

namespace rollagram::overlays {

// A dimmed full-screen 3-2-1 before a recording starts; input passes through it.
class CountdownOverlay {
 public:
  CountdownOverlay(platform::Platform& platform, core::Scheduler& scheduler);
  ~CountdownOverlay();
  CountdownOverlay(const CountdownOverlay&) = delete;
  CountdownOverlay& operator=(const CountdownOverlay&) = delete;

  // Shows 3, 2, 1 for a second each, fades out for 0.2 s and then calls onComplete once.
  void start(std::function<void()> onComplete);

  QWidget* window() const { return window_.data(); }
  QString shownNumber() const;

 private:
  void tick();
  void finish();

  platform::Platform& platform_;
  core::Scheduler& scheduler_;
  QPointer<QWidget> window_;
  QPointer<QLabel> label_;
  std::function<void()> onComplete_;
  int counter_ = 3;
  bool composited_ = false;
  core::TimerHandle timer_;
  core::TimerHandle fadeTimer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace rollagram::overlays
