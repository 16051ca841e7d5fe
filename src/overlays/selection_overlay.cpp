#include "overlays/selection_overlay.h"

#include <QPainter>

#include "overlays/frame_strips.h"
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

  const std::optional<platform::WindowId> focused = windowSystem.focusedWindow();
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

  focusBefore_.reset();
  placedByCompositor_ = false;
  withoutFrame_ = false;
  if (placeOverlayWindow(view, windowSystem,
                         QRect(QPoint(int(f.x() / scale), int(f.y() / scale)), screenFrame.size().toSize()), true)) {
    focusBefore_ = focused;
    placedByCompositor_ = true;
  }
  view->show();
  view->raise();
  view->activateWindow();
  view->setFocus(Qt::OtherFocusReason);
  // An unmanaged window gets keys only while it holds the keyboard.
  view->grabKeyboard();
}

void SelectionOverlay::showFrame(QRectF rect) {
  if (!view_) return;
  view_->showFrame(rect);
  platform::WindowSystem& windowSystem = platform_.windowSystem();
  if (placedByCompositor_ && !windowSystem.showsWindowsWithoutFocus()) {
    // Every window shown now would take the focus from the application (GTK greys a view without
    // it, and Page Down would not reach it) and would be placed wherever the compositor likes,
    // inside the region too. When the view goes, the compositor gives the focus back to the
    // window below it.
    view_->releaseKeyboard();
    view_->hide();
    withoutFrame_ = true;
  } else if (placedByCompositor_ && isPlacedFullScreen(view_.data())) {
    // The compositor does not place our windows, so no strips: the full-screen view stays with an
    // empty input region, and every pointer event goes to the application under it.
    setTransparentForInput(view_.data(), true, &windowSystem);
  } else if (placedByCompositor_) {
    // The full-screen view would lie over the region; its input region is the toolkit's to keep.
    view_->hide();
    const double scale = windowSystem.scaleFactor() > 0 ? windowSystem.scaleFactor() : 1.0;
    const double screenHeight = windowSystem.screenSize().height();
    const QRect pixels = QRectF(rect.x() * scale, screenHeight - (rect.y() + rect.height()) * scale,
                                rect.width() * scale, rect.height() * scale)
                             .toAlignedRect();
    frameStrips_ = std::make_unique<FrameStrips>(windowSystem, pixels, 4, [pixels](QPainter& painter) {
      // As the view draws it: a 2-pixel dashed line ending one pixel before the region's edge.
      QPen pen(accentColor(0.8), 2);
      pen.setDashPattern({4, 2});
      painter.setPen(pen);
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(QRectF(pixels).adjusted(-2, -2, 2, 2), 4, 4);
    });
  } else {
    setTransparentForInput(view_.data(), true, &windowSystem);
  }
  // The application under the frame is drawn as it is with the focus, as it was before the
  // selection, and gets the keys.
  if (focusBefore_) platform_.windowSystem().activateWindow(*focusBefore_);
}

void SelectionOverlay::setIgnoresMouseEvents(bool ignores) {
  if (frameStrips_ || withoutFrame_) return;  // they never take the pointer
  if (view_) setTransparentForInput(view_.data(), ignores, &platform_.windowSystem());
}

void SelectionOverlay::orderOut() {
  if (frameStrips_) frameStrips_->setVisible(false);
  if (!view_) return;
  view_->releaseKeyboard();
  view_->hide();
}

void SelectionOverlay::orderFront() {
  if (frameStrips_) {
    frameStrips_->setVisible(true);
    return;
  }
  if (!view_ || withoutFrame_) return;
  view_->show();
  view_->raise();
  view_->activateWindow();
  view_->setFocus(Qt::OtherFocusReason);
  if (!view_->isFrameMode()) view_->grabKeyboard();
}

void SelectionOverlay::close() {
  frameStrips_.reset();
  if (!view_) return;
  SelectionView* view = view_.data();
  view_.clear();
  // The callbacks stay: one of them may be running now; they check `alive_` and view_.
  view->releaseKeyboard();
  view->hide();
  view->deleteLater();
}

}  // namespace rollagram::overlays
