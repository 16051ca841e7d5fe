#pragma once

#include <QPointer>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>

#include "core/scheduler.h"
#include "overlays/selection_prompt.h"
#include "platform/platform.h"

namespace rollagram::overlays {

class FrameStrips;
class SelectionView;

// One region selection on one screen, then (optionally) the passive frame around the region
// while it is captured. Regions are global points with the origin at the bottom-left of the
// whole screen.
class SelectionOverlay {
 public:
  SelectionOverlay(platform::Platform& platform, core::Scheduler& scheduler);
  ~SelectionOverlay();
  SelectionOverlay(const SelectionOverlay&) = delete;
  SelectionOverlay& operator=(const SelectionOverlay&) = delete;

  std::function<void(std::optional<QRectF>)> onSelection;  // none when cancelled
  std::function<void(QRectF)> onCopy;
  std::function<void()> onToggleAutoScroll;
  // A key the selection does not use (Qt key and modifiers), while the overlay holds the keyboard.
  std::function<void(int key, Qt::KeyboardModifiers modifiers)> onOtherKey;
  bool autoScrollEnabled = false;
  std::optional<QRectF> lastRegion;
  SelectionPrompt prompt = SelectionPrompt::scrolling();

  // Covers `screen` (top-left pixels, as the window system lists it) and takes the keyboard.
  void show(const platform::DisplayInfo& screen);
  void showFrame(QRectF rect);
  // Lets mouse events pass through the window to what is below it, or takes them again.
  void setIgnoresMouseEvents(bool ignores);
  // Takes the window off the screen while a dialog is in front, and brings it back.
  void orderOut();
  void orderFront();
  // Hides the window; it is deleted once control is back in the event loop, so closing from
  // inside a callback is safe.
  void close();

  SelectionView* view() const { return view_.data(); }
  // Whether the compositor placed the view (Wayland): what it shows reaches the screen a frame or
  // more after it is drawn, where an X server shows it at once.
  bool placedByCompositor() const { return placedByCompositor_; }

 private:
  platform::Platform& platform_;
  core::Scheduler& scheduler_;
  QPointer<SelectionView> view_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Where the compositor placed the view it also gave it the keyboard focus, taken from this
  // window; the frame display gives it back.
  std::optional<platform::WindowId> focusBefore_;
  bool placedByCompositor_ = false;
  // The frame display where the compositor placed the view: four windows outside the region.
  std::unique_ptr<FrameStrips> frameStrips_;
  // No frame display: the compositor would give any window of ours the focus (mutter). The view is
  // gone, so the application under the region has the focus back, and it stays gone.
  bool withoutFrame_ = false;
};

}  // namespace rollagram::overlays
