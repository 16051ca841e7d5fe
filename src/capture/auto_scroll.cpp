// The auto-scroll controller of CaptureSession: scrolls the application under the region one step
// at a time (wheel bursts, then Page Down, then Down Arrow runs) and keeps one frame per step.

#include <unistd.h>

#include <cmath>

#include "capture/capture_session.h"
#include "capture/coordinates.h"
#include "core/log.h"
#include "stitch/image_matrix.h"

namespace rollagram::capture {

namespace {

constexpr std::int64_t kSamePictureColourDifference = 499;
constexpr int kStagnationMovement = 30;  // points of tracked movement a wheel step must show
constexpr int kArrowDownCount = 20;
constexpr double kStepDelaySeconds = 0.3;
constexpr double kStepSettleSeconds = 0.4;
constexpr double kNoFrameFallbackSeconds = 1.0;
constexpr int kMinFramesForBottom = 5;

// Applications that draw in helper processes: their windows' process does not receive input, so
// events go to whatever is under the pointer.
constexpr const char* kMultiProcessIdentifiers[] = {"safari", "chrome", "firefox", "electron",
                                                    "vscode", "slack",  "discord", "brave"};

// R + G + B of the picture shrunk to 16 × 16: pictures whose sums differ little look alike.
std::int64_t thumbnailColourSum(const QImage& image) {
  if (image.isNull()) return 0;
  const QImage thumb = stitch::premultipliedArgb(image.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  std::int64_t sum = 0;
  for (int y = 0; y < thumb.height(); ++y) {
    const auto* px = reinterpret_cast<const QRgb*>(thumb.constScanLine(y));
    for (int x = 0; x < thumb.width(); ++x) sum += qRed(px[x]) + qGreen(px[x]) + qBlue(px[x]);
  }
  return sum;
}

}  // namespace

QPointF CaptureSession::regionCentre() const {
  const ScreenGeometry geometry = ScreenGeometry::of(platform_.windowSystem());
  const QPointF centre = captureRegion_.center();
  return {centre.x(), geometry.heightPoints() - centre.y()};
}

std::optional<platform::WindowInfo> CaptureSession::windowAtPoint(QPointF point) {
  platform::WindowSystem& windows = platform_.windowSystem();
  const QPoint pixel = ScreenGeometry::of(windows).pointToPixels(point);
  const std::int32_t ownPid = static_cast<std::int32_t>(getpid());
  for (const platform::WindowInfo& window : windows.windows(/*onScreenOnly=*/true)) {
    if (window.layer != 0 || window.pid == 0 || window.pid == ownPid || window.bounds.isEmpty()) continue;
    if (window.bounds.contains(pixel)) return window;
  }
  return std::nullopt;
}

std::optional<std::int32_t> CaptureSession::findPidAtPoint(QPointF point) {
  const auto window = windowAtPoint(point);
  if (!window) return std::nullopt;
  if (const auto identifier = platform_.windowSystem().identifierOfProcess(window->pid)) {
    const QString lower = identifier->toLower();
    for (const char* name : kMultiProcessIdentifiers) {
      if (lower.contains(QLatin1String(name))) {
        core::Log::system(core::format("[rollagram] findPidAtPoint: %s is multi-process, using global post",
                                       qPrintable(*identifier)));
        return std::nullopt;
      }
    }
  }
  return window->pid;
}

// Keys go to the focused window, not to the one under the pointer: before a key step the window
// under the region gets the focus; stopAutoScroll gives it back.
void CaptureSession::focusTargetForKeys() {
  const auto target = windowAtPoint(regionCentre());
  if (!target) return;
  platform::WindowSystem& windows = platform_.windowSystem();
  const std::optional<platform::WindowId> focused = windows.focusedWindow();
  if (focused == target->id) return;
  if (!focusToRestore_) focusToRestore_ = focused.value_or(0);
  if (windows.activateWindow(target->id)) {
    core::Log::system(core::format("[rollagram] autoScroll: focused window 0x%x for key scrolling", target->id));
  }
}

void CaptureSession::preStartTargeting() {
  const QPointF centre = regionCentre();
  if (const auto pid = findPidAtPoint(centre)) {
    scrollInjector_.setTargetPid(*pid);
    core::Log::system(
        core::format("[rollagram] pre-startCapture: target PID=%d at (%.0f,%.0f)", *pid, centre.x(), centre.y()));
  }
}

void CaptureSession::startAutoScroll() {
  autoScrollActive_ = true;
  autoScrollBurstPending_ = false;
  autoScrollStartTime_ = scheduler_.now();
  lastFrameHash_ = 0;
  sameFrameCount_ = 0;
  scrollStagnationCount_ = 0;
  lastInjectedScrollY_ = 0;
  wheelMovedPicture_ = false;
  keyMovedPicture_ = false;

  platform::WindowSystem& windows = platform_.windowSystem();
  const QPointF centre = regionCentre();
  savedCursorPosition_ = windows.pointerLocation();
  windows.warpPointer(ScreenGeometry::of(windows).pointToPixels(centre));
  if (const auto pid = findPidAtPoint(centre)) {
    scrollInjector_.setTargetPid(*pid);
    core::Log::system(
        core::format("[rollagram] autoScroll: target PID=%d at (%.0f,%.0f)", *pid, centre.x(), centre.y()));
  } else {
    core::Log::system(core::format("[rollagram] autoScroll: no layer-0 window at (%.0f,%.0f), injection untargeted",
                                   centre.x(), centre.y()));
  }
  scrollMode_ = ScrollMode::scrollWheel;
  if (onOverlayMousePassthrough) onOverlayMousePassthrough(true);
  core::Log::system("[rollagram] autoScroll started (scrollWheel, cursor warped)");
}

void CaptureSession::stopAutoScroll() {
  autoScrollActive_ = false;
  autoScrollBurstPending_ = false;
  noFrameFallbackTimer_.cancel();
  noFrameFallbackTimer_ = {};
  if (onOverlayMousePassthrough) onOverlayMousePassthrough(false);
  if (savedCursorPosition_) {
    platform_.windowSystem().warpPointer(*savedCursorPosition_);
    savedCursorPosition_.reset();
  }
  if (focusToRestore_) {
    if (*focusToRestore_ != 0) platform_.windowSystem().activateWindow(*focusToRestore_);
    focusToRestore_.reset();
  }
}

void CaptureSession::reachedBottomByKeys(int kept) {
  core::Log::system(
      core::format("[rollagram] autoScroll: reached bottom (sameFrame=%d after %d frames)", sameFrameCount_, kept));
  endAutoScroll();
}

// Ends auto-scroll now and the capture right after, from the main queue.
void CaptureSession::endAutoScroll() {
  stopAutoScroll();
  scheduler_.post([self = weak()] {
    if (auto session = self.lock()) session->stop();
  });
}

void CaptureSession::autoScrollFrameStep(const QImage& image, double timestamp) {
  if (autoScrollBurstPending_) return;
  noFrameFallbackTimer_.cancel();
  noFrameFallbackTimer_ = {};
  status(QStringLiteral("🔄 自动滚动中… 已录 %1 帧").arg(capturedFrames_.size()));
  const auto [y, method] = scrollTracker_.currentScrollY();
  const int kept = static_cast<int>(capturedFrames_.size());

  if (kept >= maxFrames) {
    endAutoScroll();
    return;
  }

  const auto hash = static_cast<std::uint64_t>(thumbnailColourSum(image));
  const auto difference =
      static_cast<std::int64_t>(hash > lastFrameHash_ ? hash - lastFrameHash_ : lastFrameHash_ - hash);
  sameFrameCount_ = lastFrameHash_ != 0 && difference <= kSamePictureColourDifference ? sameFrameCount_ + 1 : 0;
  lastFrameHash_ = hash;
  const double delta = std::fabs(y - lastInjectedScrollY_);

  switch (scrollMode_) {
    case ScrollMode::pageDown:
      if (kept > 0 && sameFrameCount_ == 0) keyMovedPicture_ = true;
      if (sameFrameCount_ >= 2 && keyMovedPicture_) {
        // Page Down moved this page before: the picture standing still now is its end, not a
        // failure of the keys (tracking by wheel events cannot tell the bottom here).
        reachedBottomByKeys(kept);
        return;
      }
      if (sameFrameCount_ >= 2) {
        core::Log::system(core::format(
            "[rollagram] autoScroll: Page Down failed (sameFrame=%d), switching to Arrow Down", sameFrameCount_));
        status(QStringLiteral("🔄 切换 Arrow Down 滚动…"));
        scrollMode_ = ScrollMode::arrowDown;
        sameFrameCount_ = 0;
        scrollStagnationCount_ = 0;
      }
      break;
    case ScrollMode::arrowDown:
      if (kept > 0 && sameFrameCount_ == 0) keyMovedPicture_ = true;
      if (sameFrameCount_ >= 3 && keyMovedPicture_) {
        reachedBottomByKeys(kept);
        return;
      }
      if (sameFrameCount_ >= 3) {
        core::Log::system("[rollagram] autoScroll: all scroll methods failed — target app may not be scrollable");
        status(QStringLiteral("⚠️ 滚动注入失败 — 目标应用可能不支持自动滚动"));
        endAutoScroll();
        return;
      }
      break;
    case ScrollMode::scrollWheel: {
      bool switched = false;
      // Tracking that sums wheel events (ours included) never sees a wheel step fail. Until the
      // wheel has changed the picture once, an unchanged picture after a step is a failed step.
      if (kept > 0 && sameFrameCount_ == 0) wheelMovedPicture_ = true;
      const bool noVisibleEffect = kept > 0 && !wheelMovedPicture_ && sameFrameCount_ > 0;
      if ((kept > 0 && delta < kStagnationMovement) || noVisibleEffect) {
        if (++scrollStagnationCount_ >= 2) {
          core::Log::system(
              core::format("[rollagram] autoScroll: scrollWheel stagnated (stag=%d), switching to Page Down",
                           scrollStagnationCount_));
          status(QStringLiteral("🔄 切换 Page Down 滚动…"));
          scrollMode_ = ScrollMode::pageDown;
          sameFrameCount_ = 0;
          scrollStagnationCount_ = 0;
          switched = true;
        }
      } else {
        scrollStagnationCount_ = 0;
      }
      if (!switched && sameFrameCount_ >= 3 && kept >= kMinFramesForBottom) {
        core::Log::system(core::format("[rollagram] autoScroll: reached bottom (sameFrame=%d after %d frames)",
                                       sameFrameCount_, kept));
        endAutoScroll();
        return;
      }
      break;
    }
  }

  if (scheduler_.now() - autoScrollStartTime_ > autoScrollTimeLimitSeconds) {
    core::Log::system("[rollagram] autoScroll: timeout");
    endAutoScroll();
    return;
  }

  // Tracking that sums wheel events cannot see key scrolling: every Page Down frame would carry
  // the same position and the stitcher would drop them all as duplicates. Such frames are placed
  // one nominal step further; the stitcher measures where they really are.
  double position = y;
  if (scrollMode_ != ScrollMode::scrollWheel && !capturedFrames_.empty() &&
      std::fabs(y - lastInjectedScrollY_) <= captureDedupThreshold) {
    position = capturedFrames_.back().scrollY + autoScrollPixelsPerBurst;
  }
  keepFrame(image, position, timestamp, method, autoScrollPixelsPerBurst);
  core::Log::system(core::format("[rollagram] autoFrame #%d: scrollY=%.1f delta=%.1f total=%d mode=%s",
                                 int(capturedFrames_.size()) - 1, position, delta, int(capturedFrames_.size()),
                                 scrollModeText(scrollMode_)));
  lastInjectedScrollY_ = y;
  autoScrollBurstPending_ = true;
  scheduler_.postAfter(kStepDelaySeconds, [self = weak()] {
    if (auto session = self.lock()) session->stepStart();
  });
}

void CaptureSession::stepStart() {
  if (!isCapturing_ || !autoScrollActive_) return;
  platform::WindowSystem& windows = platform_.windowSystem();
  const QPointF centre = regionCentre();
  windows.warpPointer(ScreenGeometry::of(windows).pointToPixels(centre));
  auto settled = [self = weak(), &scheduler = scheduler_] {
    scheduler.postAfter(kStepSettleSeconds, [self] {
      if (auto session = self.lock()) session->stepEnd();
    });
  };
  switch (scrollMode_) {
    case ScrollMode::scrollWheel:
      scrollInjector_.injectScrollWheel(centre, settled);
      break;
    case ScrollMode::pageDown:
      focusTargetForKeys();
      scrollInjector_.injectPageDown(settled);
      break;
    case ScrollMode::arrowDown:
      focusTargetForKeys();
      scrollInjector_.injectArrowDown(kArrowDownCount, settled);
      break;
  }
}

void CaptureSession::stepEnd() {
  autoScrollBurstPending_ = false;
  noFrameFallbackTimer_.cancel();
  noFrameFallbackTimer_ = scheduler_.postAfter(kNoFrameFallbackSeconds, [self = weak()] {
    if (auto session = self.lock()) session->noFrameFallback();
  });
}

void CaptureSession::noFrameFallback() {
  if (!autoScrollActive_ || autoScrollBurstPending_ || latestFrame_.isNull()) return;
  handleFrame(latestFrame_, scheduler_.now());
}

}  // namespace rollagram::capture
