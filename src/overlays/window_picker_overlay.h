#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/scheduler.h"
#include "platform/platform.h"

namespace rollagram::overlays {

class WindowPickerView;

// Lets the user click one window of another application. The candidates are read from the window
// system at once and every 0.5 s while shown, so windows that open, close or move are picked up.
class WindowPickerOverlay {
 public:
  WindowPickerOverlay(platform::Platform& platform, core::Scheduler& scheduler);
  ~WindowPickerOverlay();
  WindowPickerOverlay(const WindowPickerOverlay&) = delete;
  WindowPickerOverlay& operator=(const WindowPickerOverlay&) = delete;

  std::function<void(std::uint32_t)> onWindowSelected;
  std::function<void()> onCancel;

  void show(const platform::DisplayInfo& screen);
  // Stops refreshing and hides the picker (deleted back in the event loop; safe from a callback).
  void dismiss();

  const std::vector<platform::WindowInfo>& windowList() const { return windowList_; }
  WindowPickerView* view() const { return view_.data(); }

 private:
  void refresh();

  platform::Platform& platform_;
  core::Scheduler& scheduler_;
  QPointer<WindowPickerView> view_;
  std::vector<platform::WindowInfo> windowList_;
  core::TimerHandle refreshTimer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace rollagram::overlays
