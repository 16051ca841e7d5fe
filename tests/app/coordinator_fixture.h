#pragma once

#include <QRectF>
#include <optional>

#include "app/shell_fixture.h"
#include "hotkeys/global_hotkey_manager.h"
#include "overlays/selection_overlay.h"
#include "overlays/selection_view.h"

namespace rollagram::app {

using rollagram::testing::numberedRows;
using rollagram::testing::rowAt;
using rollagram::testing::scrollableWindow;

constexpr QRect kWindow{200, 100, 640, 600};
// The window's viewport as a region: points, origin bottom-left of the 1080-high screen.
const QRectF kRegion(200, 1080 - 100 - 600, 640, 600);

class CoordinatorTest : public testing::ShellTest {
 protected:
  void SetUp() override {
    auto spec = scrollableWindow(kWindow, 3000, 4242);
    windowId = world.desktop.addWindow(spec);
    world.desktop.setFocusedWindow(windowId);
    world.desktop.setPointer(QPoint(500, 400));
    launch();
  }

  // Confirms a region in the open selection overlay, as its Return key does.
  void confirm(std::optional<QRectF> rect) {
    ASSERT_NE(delegate->selectionOverlay(), nullptr);
    ASSERT_NE(delegate->selectionOverlay()->view(), nullptr);
    delegate->selectionOverlay()->view()->onComplete(rect);
    advance(0);
  }
  bool escapeRegistered() { return delegate->hotkeyManager().isEscapeRegistered(); }
  QString captureItemTitle() { return delegate->menuItem(MenuTag::capture)->text(); }
  bool logged(const std::string& line) { return log.contains(line); }

  // Brings the application into `state` through its own entry points.
  void enter(CapturePhase state) {
    switch (state) {
      case CapturePhase::idle:
        break;
      case CapturePhase::selecting:
        delegate->request(CaptureKind::scrolling);
        break;
      case CapturePhase::capturing:
        delegate->request(CaptureKind::scrolling);
        confirm(kRegion);
        break;
      case CapturePhase::picking:
        delegate->request(CaptureKind::window);
        break;
      case CapturePhase::stopping:
        enter(CapturePhase::capturing);
        delegate->handleEscape();  // stops 0.3 s later
        break;
      case CapturePhase::recording:
        delegate->request(CaptureKind::gif);
        confirm(kRegion);  // the countdown runs
        break;
    }
    ASSERT_EQ(delegate->capturePhase(), state);
  }

  platform::WindowId windowId = 0;
};

}  // namespace rollagram::app
