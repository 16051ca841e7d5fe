#include "overlays/selection_overlay.h"

#include "overlays/overlay_style.h"
#include "overlays/selection_view.h"

namespace rollagram::overlays {

SelectionOverlay::SelectionOverlay(platform::Platform& platform, core::Scheduler& scheduler)
    : platform_(platform), scheduler_(scheduler) {}

SelectionOverlay::~SelectionOverlay() { close(); }

void SelectionOverlay::show(const platform::DisplayInfo& screen) {
  close();
  platform::WindowSystem& windowSystem = platform_.windowSystem();
  const double scale = windowSystem.scaleFactor() > 0 ? windowSystem.scaleFactor() : 1.0;
  const double screenHeight = windowSystem.screenSize().height();
  const QRect& f = screen.frame;
  const QRectF screenFrame(f.x() / scale, (screenHeight - f.y() - f.height()) / scale, f.width() / scale,
                           f.height() / scale);

  // Taken before the window exists, so the overlay is never in it: the magnifier reads it, and
  // without a compositing manager it is what shows through the dimming.
  const bool composited = canBeSeeThrough(windowSystem);
  QImage screenImage = platform_.screenGrabber().grabRegion(f).image;

  auto* view = new SelectionView(screenFrame, scheduler_, std::move(screenImage), !composited);
  view->setAttribute(Qt::WA_DeleteOnClose, false);
  if (lastRegion) view->hintRect = lastRegion->translated(-screenFrame.topLeft());

  std::weak_ptr<bool> alive = alive_;
  view->onComplete = [this, alive](std::optional<QRectF> rect) {
    if (alive.lock() && onSelection) onSelection(rect);
  };
  view->onCopy = [this, alive](QRectF rect) {
    if (alive.lock() && onCopy) onCopy(rect);
  };
  view->onToggleAutoScroll = [this, alive] {
    if (!alive.lock()) return;
    autoScrollEnabled = !autoScrollEnabled;
    if (view_) view_->autoScrollEnabled = autoScrollEnabled;
    if (onToggleAutoScroll) onToggleAutoScroll();
  };
  view->onOtherKey = [this, alive](int key, Qt::KeyboardModifiers modifiers) {
    if (alive.lock() && onOtherKey) onOtherKey(key, modifiers);
  };
  view->autoScrollEnabled = autoScrollEnabled;
  view->prompt = prompt;
  view_ = view;

  placeOverlayWindow(view, windowSystem,
                     QRect(QPoint(int(f.x() / scale), int(f.y() / scale)), screenFrame.size().toSize()), true);
  view->show();
  view->raise();
  view->activateWindow();
  view->setFocus(Qt::OtherFocusReason);
  // An unmanaged window gets keys only while it holds the keyboard.
  view->grabKeyboard();
}

void SelectionOverlay::showFrame(QRectF rect) {
  if (view_) view_->showFrame(rect);
}

void SelectionOverlay::setIgnoresMouseEvents(bool ignores) {
  if (view_) setTransparentForInput(view_.data(), ignores);
}

void SelectionOverlay::orderOut() {
  if (!view_) return;
  view_->releaseKeyboard();
  view_->hide();
}

void SelectionOverlay::orderFront() {
  if (!view_) return;
  view_->show();
  view_->raise();
  view_->activateWindow();
  view_->setFocus(Qt::OtherFocusReason);
  if (!view_->isFrameMode()) view_->grabKeyboard();
}

void SelectionOverlay::close() {
  if (!view_) return;
  SelectionView* view = view_.data();
  view_.clear();
  // The callbacks stay: one of them may be running now; they check `alive_` and view_.
  view->releaseKeyboard();
  view->hide();
  view->deleteLater();
}

}  // namespace rollagram::overlays
