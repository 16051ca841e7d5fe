#include "overlays/window_picker_overlay.h"

#include <QCoreApplication>

#include "overlays/overlay_style.h"
#include "overlays/window_picker_model.h"
#include "overlays/window_picker_view.h"

namespace rollagram::overlays {

WindowPickerOverlay::WindowPickerOverlay(platform::Platform& platform, core::Scheduler& scheduler)
    : platform_(platform), scheduler_(scheduler) {}

WindowPickerOverlay::~WindowPickerOverlay() { dismiss(); }

void WindowPickerOverlay::show(const platform::DisplayInfo& screen) {
  dismiss();
  platform::WindowSystem& windowSystem = platform_.windowSystem();
  const bool composited = canBeSeeThrough(windowSystem);
  QImage screenImage;
  if (!composited) screenImage = platform_.screenGrabber().grabRegion(screen.frame).image;

  auto* view = new WindowPickerView(screen.frame, std::move(screenImage), !composited);
  std::weak_ptr<bool> alive = alive_;
  view->onSelect = [this, alive](std::uint32_t id) {
    if (alive.lock() && onWindowSelected) onWindowSelected(id);
  };
  view->onCancel = [this, alive] {
    if (alive.lock() && onCancel) onCancel();
  };
  view->windowListProvider = [this, alive] { return alive.lock() ? windowList_ : std::vector<platform::WindowInfo>{}; };
  // Where the compositor placed the view, the pointer is only known from the view's own events (a
  // Wayland client cannot read it), and those are screen pixels less the screen's corner.
  if (!placeOverlayWindow(view, windowSystem, screen.frame, true))
    view->pointerProvider = [&windowSystem] { return windowSystem.pointerLocation(); };
  view_ = view;
  refresh();
  refreshTimer_ = scheduler_.repeating(0.5, [this, alive] {
    if (alive.lock()) refresh();
  });

  view->show();
  view->raise();
  view->activateWindow();
  view->setFocus(Qt::OtherFocusReason);
  view->grabKeyboard();
}

void WindowPickerOverlay::refresh() {
  windowList_ = pickableWindows(platform_.windowSystem().windows(true),
                                static_cast<std::int32_t>(QCoreApplication::applicationPid()));
  if (view_) view_->update();
}

void WindowPickerOverlay::dismiss() {
  refreshTimer_.cancel();
  refreshTimer_ = core::TimerHandle();
  if (!view_) return;
  WindowPickerView* view = view_.data();
  view_.clear();
  view->releaseKeyboard();
  view->hide();
  view->deleteLater();
}

}  // namespace rollagram::overlays
