// The overlays as real X windows on a private Xvfb, driven with real input through XTest.
// Each test needs its own process (one QApplication per process on its own server); ctest
// runs them that way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QWindow>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "core/qt_scheduler.h"
#include "overlays/preview_window.h"
#include "overlays/recording_overlay.h"
#include "overlays/selection_overlay.h"
#include "overlays/selection_view.h"
#include "overlays/window_picker_overlay.h"
#include "overlays/window_picker_view.h"
#include "platform/test_client.h"
#include "platform/x11/x11_platform.h"
#include "support/xvfb_qt_test.h"

// Xlib's macros (None, Bool, Status) clash with Qt and GoogleTest: included last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace rollagram::overlays {
namespace {

using platform::x11::testing::patternImage;
using platform::x11::testing::TestClient;

class OverlayX11Test : public rollagram::testing::XvfbQtTest {
 protected:
  void SetUp() override {
    XvfbQtTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    scheduler_ = std::make_unique<core::QtScheduler>();
    std::string error;
    platform_ = platform::x11::createX11Platform(*scheduler_, &error);
    ASSERT_NE(platform_, nullptr) << error;
    client_ = std::make_unique<TestClient>();
    ASSERT_TRUE(client_->isOpen());
    input_ = XOpenDisplay(nullptr);
    ASSERT_NE(input_, nullptr);
    QDir().mkpath(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR));
  }
  void TearDown() override {
    if (input_ != nullptr) XCloseDisplay(input_);
    client_.reset();
    platform_.reset();
    scheduler_.reset();
    XvfbQtTest::TearDown();
  }

  void pump(int milliseconds) {
    waitFor([] { return false; }, milliseconds);
  }
  bool waitExposed(QWidget* widget) {
    return waitFor([widget] { return widget->windowHandle() && widget->windowHandle()->isExposed(); });
  }

  void moveTo(QPoint p) {
    XTestFakeMotionEvent(input_, -1, p.x(), p.y(), CurrentTime);
    XSync(input_, False);
    pump(30);
  }
  void button(unsigned int number, bool down) {
    XTestFakeButtonEvent(input_, number, down ? True : False, CurrentTime);
    XSync(input_, False);
    pump(30);
  }
  void drag(QPoint from, QPoint to) {
    moveTo(from);
    button(1, true);
    for (int i = 1; i <= 4; ++i) moveTo(from + (to - from) * i / 4);
    button(1, false);
  }
  void key(KeySym keysym) {
    const KeyCode code = XKeysymToKeycode(input_, keysym);
    XTestFakeKeyEvent(input_, code, True, CurrentTime);
    XTestFakeKeyEvent(input_, code, False, CurrentTime);
    XSync(input_, False);
    pump(50);
  }

  QImage grab(QRect region) { return platform_->screenGrabber().grabRegion(region).image; }
  void save(const QImage& image, const char* name) {
    ASSERT_TRUE(image.save(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR "/") + QLatin1String(name)));
  }
  platform::DisplayInfo screen() { return platform_->windowSystem().displays().front(); }

  // Two application windows with distinct pictures, for something to select and pick.
  void openWindows() {
    back_ = client_->createWindow(
        {.bounds = QRect(100, 80, 900, 700), .pid = 4242, .className = "Editor", .title = "notes.txt"});
    front_ = client_->createWindow(
        {.bounds = QRect(600, 300, 800, 500), .pid = 4343, .className = "Browser", .title = "News"});
    client_->paint(back_, patternImage(QSize(900, 700), 1));
    client_->paint(front_, patternImage(QSize(800, 500), 2));
    client_->raise(front_);
    client_->sync();
  }

  std::unique_ptr<core::QtScheduler> scheduler_;
  std::unique_ptr<platform::Platform> platform_;
  std::unique_ptr<TestClient> client_;
  Display* input_ = nullptr;
  unsigned long back_ = 0, front_ = 0;
};

TEST_F(OverlayX11Test, DragThenReturnReportsTheRegionInGlobalPoints) {
  openWindows();
  SelectionOverlay overlay(*platform_, *scheduler_);
  overlay.lastRegion = QRectF(1200, 700, 500, 250);  // bottom-left points
  std::vector<std::optional<QRectF>> selections;
  overlay.onSelection = [&](std::optional<QRectF> rect) { selections.push_back(rect); };
  overlay.show(screen());
  ASSERT_TRUE(waitExposed(overlay.view()));
  pump(200);
  save(grab(QRect(0, 0, 1920, 1080)), "selection_idle.png");

  moveTo(QPoint(300, 200));
  button(1, true);
  moveTo(QPoint(500, 350));
  moveTo(QPoint(700, 500));
  pump(150);  // the magnifier refreshes at 30 Hz
  save(grab(QRect(0, 0, 1920, 1080)), "selection_selecting.png");
  button(1, false);
  ASSERT_TRUE(waitFor([&] { return overlay.view()->mode() == Mode::adjusting; }));
  moveTo(QPoint(450, 560));  // over the Start Capture button
  pump(100);
  save(grab(QRect(0, 0, 1920, 1080)), "selection_adjusting.png");

  key(XK_Return);
  ASSERT_TRUE(waitFor([&] { return !selections.empty(); }));
  ASSERT_TRUE(selections[0]);
  // Top-left (300, 200)–(700, 500) on a 1080-high screen.
  EXPECT_EQ(*selections[0], QRectF(300, 1080 - 500, 400, 300));
}

TEST_F(OverlayX11Test, AFullScreenDragSelectsEveryPixelAndItsButtonsAreOnTheScreen) {
  openWindows();
  SelectionOverlay overlay(*platform_, *scheduler_);
  std::vector<std::optional<QRectF>> selections;
  overlay.onSelection = [&](std::optional<QRectF> rect) { selections.push_back(rect); };
  overlay.show(screen());
  ASSERT_TRUE(waitExposed(overlay.view()));
  // From the first pixel to the last one the pointer can reach.
  drag(QPoint(0, 0), QPoint(1919, 1079));
  ASSERT_TRUE(waitFor([&] { return overlay.view()->mode() == Mode::adjusting; }));
  EXPECT_EQ(*overlay.view()->currentRect(), QRectF(0, 0, 1920, 1080));
  pump(100);
  save(grab(QRect(0, 0, 1920, 1080)), "selection_full_screen.png");

  // The Start button as drawn, clicked where it is: inside the screen.
  const ButtonBar bar = buttonBar(*overlay.view()->currentRect(), QSizeF(1920, 1080));
  const QRect start = overlay.view()->toWidgetRect(bar.startButton).toRect();
  ASSERT_TRUE(QRect(0, 0, 1920, 1080).contains(start)) << describeRect(bar.startButton).toStdString();
  moveTo(start.center());
  button(1, true);
  button(1, false);
  ASSERT_TRUE(waitFor([&] { return !selections.empty(); }));
  ASSERT_TRUE(selections[0]);
  EXPECT_EQ(*selections[0], QRectF(0, 0, 1920, 1080));
}

TEST_F(OverlayX11Test, ASelectionMovedPastTheScreenEdgeStopsThereWhole) {
  openWindows();
  SelectionOverlay overlay(*platform_, *scheduler_);
  std::vector<std::optional<QRectF>> selections;
  overlay.onSelection = [&](std::optional<QRectF> rect) { selections.push_back(rect); };
  overlay.show(screen());
  ASSERT_TRUE(waitExposed(overlay.view()));
  drag(QPoint(300, 200), QPoint(700, 500));
  ASSERT_TRUE(waitFor([&] { return overlay.view()->mode() == Mode::adjusting; }));
  // Moved by its middle far past the right edge, then past the top.
  drag(QPoint(500, 350), QPoint(1919, 350));
  drag(QPoint(1700, 350), QPoint(1700, 0));
  pump(100);
  save(grab(QRect(0, 0, 1920, 1080)), "selection_moved_to_the_corner.png");
  key(XK_Return);
  ASSERT_TRUE(waitFor([&] { return !selections.empty(); }));
  ASSERT_TRUE(selections[0]);
  // Top-left pixels (1520, 0)–(1920, 300): nothing of it off the screen, so nothing black.
  EXPECT_EQ(*selections[0], QRectF(1520, 1080 - 300, 400, 300));
}

TEST_F(OverlayX11Test, ATooSmallDragIsExplainedAndLeavesNoLoupeBehind) {
  openWindows();
  SelectionOverlay overlay(*platform_, *scheduler_);
  overlay.show(screen());
  ASSERT_TRUE(waitExposed(overlay.view()));
  SelectionView* view = overlay.view();
  moveTo(QPoint(800, 700));
  button(1, true);
  moveTo(QPoint(815, 710));
  moveTo(QPoint(830, 720));
  pump(150);
  EXPECT_TRUE(view->isMagnifierRunning());
  button(1, false);
  pump(150);
  EXPECT_EQ(view->mode(), Mode::selecting);
  EXPECT_TRUE(view->tooSmallShown());
  EXPECT_FALSE(view->isMagnifierRunning());
  EXPECT_TRUE(view->magnifierImage().isNull());
  const QImage shown = grab(QRect(0, 0, 1920, 1080));
  save(shown, "selection_too_small.png");
  // The line is drawn under the prompt, in yellow: look for its letters.
  int yellow = 0;
  for (int y = 540 + 40; y < 540 + 80; ++y) {
    for (int x = 500; x < 1420; ++x) {
      const QRgb p = shown.pixel(x, y);
      if (qRed(p) > 200 && qGreen(p) > 150 && qBlue(p) < 80) ++yellow;
    }
  }
  EXPECT_GT(yellow, 50);

  // A drag large enough selects as always, and the line goes.
  drag(QPoint(300, 200), QPoint(700, 500));
  ASSERT_TRUE(waitFor([&] { return view->mode() == Mode::adjusting; }));
  EXPECT_FALSE(view->tooSmallShown());
}

TEST_F(OverlayX11Test, EscapeCancels) {
  SelectionOverlay overlay(*platform_, *scheduler_);
  std::vector<std::optional<QRectF>> selections;
  overlay.onSelection = [&](std::optional<QRectF> rect) { selections.push_back(rect); };
  overlay.show(screen());
  ASSERT_TRUE(waitExposed(overlay.view()));
  moveTo(QPoint(900, 500));
  key(XK_Escape);
  ASSERT_TRUE(waitFor([&] { return !selections.empty(); }));
  EXPECT_FALSE(selections[0]);
}

TEST_F(OverlayX11Test, AKeyTogglesAutoScroll) {
  SelectionOverlay overlay(*platform_, *scheduler_);
  int toggles = 0;
  overlay.onToggleAutoScroll = [&] { ++toggles; };
  overlay.show(screen());
  ASSERT_TRUE(waitExposed(overlay.view()));
  key(XK_a);  // selecting: nothing
  EXPECT_EQ(toggles, 0);
  drag(QPoint(200, 200), QPoint(600, 500));
  ASSERT_TRUE(waitFor([&] { return overlay.view()->mode() == Mode::adjusting; }));
  key(XK_a);
  ASSERT_TRUE(waitFor([&] { return toggles == 1; }));
  EXPECT_TRUE(overlay.autoScrollEnabled);
  EXPECT_TRUE(overlay.view()->autoScrollEnabled);
  key(XK_a);
  ASSERT_TRUE(waitFor([&] { return toggles == 2; }));
  EXPECT_FALSE(overlay.autoScrollEnabled);
}

TEST_F(OverlayX11Test, PickerReportsTheFrontmostWindowUnderThePointer) {
  openWindows();
  WindowPickerOverlay picker(*platform_, *scheduler_);
  std::vector<std::uint32_t> picked;
  picker.onWindowSelected = [&](std::uint32_t id) { picked.push_back(id); };
  picker.show(screen());
  ASSERT_TRUE(waitExposed(picker.view()));
  ASSERT_EQ(picker.windowList().size(), 2u);  // the picker's own window is not offered

  moveTo(QPoint(800, 400));  // inside both; the browser is in front
  ASSERT_TRUE(waitFor([&] { return picker.view()->highlightRect().has_value(); }));
  // The owner is named by the process behind the pid when one runs, else by the class.
  EXPECT_TRUE(picker.view()->highlightTitle()->endsWith(QStringLiteral(" — News")))
      << "title " << picker.view()->highlightTitle()->toStdString();
  pump(100);
  save(grab(QRect(0, 0, 1920, 1080)), "picker.png");

  button(1, true);
  button(1, false);
  ASSERT_TRUE(waitFor([&] { return !picked.empty(); }));
  EXPECT_EQ(picked[0], front_);

  moveTo(QPoint(1700, 950));  // the desktop: nothing is picked
  button(1, true);
  button(1, false);
  pump(100);
  EXPECT_EQ(picked.size(), 1u);
}

TEST_F(OverlayX11Test, FrameDisplayAndPreviewStayOutOfTheCapturedRegionAndLetScrollingThrough) {
  openWindows();
  const QRect regionPixels(650, 350, 600, 400);  // inside the browser window
  const QImage before = grab(regionPixels);

  SelectionOverlay overlay(*platform_, *scheduler_);
  overlay.show(screen());
  ASSERT_TRUE(waitExposed(overlay.view()));
  const QRectF region(650, 1080 - 750, 600, 400);
  overlay.showFrame(region);
  PreviewWindow preview(platform_->windowSystem(), region);
  preview.show();
  ASSERT_TRUE(waitExposed(preview.window()));
  for (int i = 0; i < 3; ++i) preview.update(before);
  pump(300);
  // The applications redraw what the overlay uncovered (Xvfb keeps no backing store). Drawing is
  // clipped by windows above, so a pixel of ours over the region would stay in the grab.
  client_->paint(back_, patternImage(QSize(900, 700), 1));
  client_->paint(front_, patternImage(QSize(800, 500), 2));
  pump(100);

  const QImage screenNow = grab(QRect(0, 0, 1920, 1080));
  save(screenNow, "frame_and_preview.png");
  EXPECT_EQ(grab(regionPixels), before);
  // The outline is there, just outside the region.
  EXPECT_NE(grab(regionPixels.adjusted(-3, -3, 3, 3)).copy(0, 0, 606, 3), QImage(before).copy(0, 0, 606, 3));
  EXPECT_FALSE(preview.window()->frameGeometry().intersects(regionPixels));

  // A wheel turn over the region reaches the application below the overlay.
  moveTo(QPoint(900, 500));
  button(5, true);
  button(5, false);
  EXPECT_TRUE(waitFor([&] { return client_->counts().wheelDown >= 1; }));
  // So does one on the outline itself.
  moveTo(QPoint(648, 500));
  button(5, true);
  button(5, false);
  EXPECT_TRUE(waitFor([&] { return client_->counts().wheelDown >= 2; }));
}

TEST_F(OverlayX11Test, RecordingBorderStaysOutOfTheRecordedRegion) {
  openWindows();
  const QRect regionPixels(300, 200, 500, 300);
  const QImage before = grab(regionPixels);
  RecordingOverlay recording(platform_->windowSystem());
  recording.showIndicator(15, [] {});
  recording.showBorder(QRectF(300, 1080 - 500, 500, 300));
  ASSERT_TRUE(waitExposed(recording.borderWindow()));
  ASSERT_TRUE(waitExposed(recording.indicatorPanel()));
  client_->paint(back_, patternImage(QSize(900, 700), 1));
  client_->paint(front_, patternImage(QSize(800, 500), 2));
  pump(200);
  save(grab(QRect(0, 0, 1920, 1080)), "recording.png");
  EXPECT_EQ(grab(regionPixels), before);
  // The red line fills the three pixels around the region.
  const QImage ring = grab(regionPixels.adjusted(-3, -3, 3, 3));
  for (const QPoint p : {QPoint(0, 0), QPoint(2, 150), QPoint(250, 1), QPoint(505, 305)}) {
    const QRgb pixel = ring.pixel(p);
    EXPECT_GT(qRed(pixel), 200) << p.x() << "," << p.y();
    EXPECT_LT(qGreen(pixel), 100) << p.x() << "," << p.y();
  }
}

TEST_F(OverlayX11Test, CompositingManagerIsSeenWhileItOwnsItsSelection) {
  EXPECT_FALSE(platform_->windowSystem().hasCompositingManager());
  // What a compositing manager does on start: own _NET_WM_CM_S<screen>.
  const Window owner = XCreateSimpleWindow(input_, DefaultRootWindow(input_), 0, 0, 1, 1, 0, 0, 0);
  const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(input_));
  XSetSelectionOwner(input_, XInternAtom(input_, name.c_str(), False), owner, CurrentTime);
  XSync(input_, False);
  EXPECT_TRUE(platform_->windowSystem().hasCompositingManager());
  XDestroyWindow(input_, owner);  // the manager went away
  XSync(input_, False);
  EXPECT_FALSE(platform_->windowSystem().hasCompositingManager());
}

}  // namespace
}  // namespace rollagram::overlays
