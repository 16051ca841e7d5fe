#pragma once

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "capture/auto_scroll_controller.h"
#include "capture/screen_capture_service.h"
#include "capture/scroll_injector.h"
#include "capture/scroll_tracker.h"
#include "core/scheduler.h"
#include "platform/platform.h"
#include "stitch/coordinate_stitcher.h"
#include "stitch/pair_measurement.h"
#include "stitch/records.h"

namespace rollagram::capture {

// One scrolling capture at a time, from the chosen region to the stitched image: takes the
// region's frames, keeps those worth keeping (after enough tracked movement in manual mode, after
// every injected step in auto-scroll mode), measures each kept frame against the one before in the
// background, and stitches on stop. Everything but the measuring and the stitch runs on the main
// queue; every delayed or queued piece of work holds the session weakly.
class CaptureSession : public std::enable_shared_from_this<CaptureSession> {
 public:
  static std::shared_ptr<CaptureSession> create(platform::Platform& platform, core::Scheduler& scheduler,
                                                ScreenCaptureService& captureService);
  ~CaptureSession();
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;

  static constexpr double captureDedupThreshold = 2.0;
  static constexpr int maxFrames = 200;
  static constexpr int captureFPS = 5;
  // Manual mode watches more closely: a flick can show a view (a page's last rows before a viewer
  // turns the page) for less than a fifth of a second, and only a picture of it can join it.
  static constexpr int manualCaptureFPS = 15;
  // Manual mode remembers at most this many pictures between two kept frames.
  static constexpr int maxPicturesBetween = 16;
  static constexpr double autoScrollPixelsPerBurst = 300.0;
  static constexpr double autoScrollTimeLimitSeconds = 120.0;

  // Region in points, origin at the bottom-left of the screen. Returns the stream's error when
  // it could not start; the session is then idle again and ready for the next start.
  std::optional<platform::PlatformError> startCapture(const QRectF& region);
  void stop();
  // Frame entry of the stream (main queue); auto-scroll also re-feeds the latest frame here.
  void handleFrame(const QImage& image, double timestamp);

  // Set before startCapture: this capture scrolls the target itself.
  bool autoScroll = false;

  std::function<void(const QImage&)> onPreviewUpdate;
  std::function<void()> onCaptureComplete;
  std::function<void()> onStitchComplete;
  std::function<void(bool)> onOverlayMousePassthrough;
  // The stream failed while capturing (the display went away); the capture then ends as by stop().
  std::function<void(const platform::PlatformError&)> onError;
  // Progress texts for the preview window's label (auto-scroll status).
  std::function<void(const QString&)> onStatusText;

  bool isCapturing() const { return isCapturing_; }
  bool isAutoScrollActive() const { return autoScrollActive_; }
  ScrollMode scrollMode() const { return autoScrollState_.step.mode; }
  const std::vector<stitch::CapturedFrame>& capturedFrames() const { return capturedFrames_; }
  const std::optional<stitch::StitchResult>& lastResult() const { return lastResult_; }
  void setLastResult(stitch::StitchResult result) { lastResult_ = std::move(result); }
  void clearLastResult() { lastResult_.reset(); }
  QRectF captureRegion() const { return captureRegion_; }
  stitch::DeltaCache deltaCacheCopy() const;
  ScrollTracker& scrollTracker() { return scrollTracker_; }
  ScrollInjector& scrollInjector() { return scrollInjector_; }

  // The frontmost normal window of another process under a point (points, origin top-left);
  // none for multi-process browsers and editors, whose events must go to the pointer.
  std::optional<std::int32_t> findPidAtPoint(QPointF point);

 private:
  CaptureSession(platform::Platform& platform, core::Scheduler& scheduler, ScreenCaptureService& captureService);

  std::weak_ptr<CaptureSession> weak() { return weak_from_this(); }
  void velocityTick();
  void onStreamError(const platform::PlatformError& error);
  // Keeps a frame; its join to the last kept one is taken as measured when given, else measured
  // in the background for the stitcher's table.
  void keepFrame(const QImage& image, double y, double timestamp, stitch::TrackMethod method, double injectedDelta,
                 const stitch::PairMeasurement* joinToLast = nullptr);
  void recordJoin(double timestamp, double previousTimestamp, const stitch::PairMeasurement& m);
  int predictedRows(double fromY, double toY, const QImage& image) const;
  void premeasure(const stitch::CapturedFrame& previous, const stitch::CapturedFrame& next);
  double pixelsPerPoint(const QImage& image) const;
  static void stitchWork(std::weak_ptr<CaptureSession> session, std::vector<stitch::CapturedFrame> frames,
                         stitch::DeltaCache table, double scale, core::Scheduler& scheduler);
  void status(const QString& text);

  // Auto-scroll (auto_scroll.cpp).
  QPointF regionCentre() const;
  double movementForFrame() const;
  void rememberPictureBetween(const QImage& image, double timestamp);
  std::optional<stitch::PairMeasurement> keepPicturesThatBridge(const QImage& image, double y);
  void preStartTargeting();
  void startAutoScroll();
  void stopAutoScroll();
  void autoScrollFrame(const QImage& image, double timestamp);
  void awaitSettledFirstPicture(double since);
  void beginStep(double modifierWaitStart);
  void awaitSettledPicture();
  void examineStep(const QImage& image);
  void applyStepDecision(const QImage& image, const stitch::PairMeasurement& measurement);
  void keepMeasuredFrame(const QImage& image, const stitch::PairMeasurement& measurement, ScrollMode mode);
  void awaitFinalPicture(double since);
  void endAutoScroll();

  platform::Platform& platform_;
  core::Scheduler& scheduler_;
  ScreenCaptureService& captureService_;
  ScrollTracker scrollTracker_;
  ScrollInjector scrollInjector_;

  bool isCapturing_ = false;
  std::vector<stitch::CapturedFrame> capturedFrames_;
  QImage latestFrame_;
  double latestFrameTime_ = 0;  // the stream's time of latestFrame_
  // Manual mode: the pictures since the last kept frame that were not kept themselves (oldest
  // first), with the tracked positions they came at. When the next kept frame cannot be joined to
  // the last one, the pictures in between are what can bridge the two.
  std::vector<stitch::CapturedFrame> picturesBetween_;
  core::TimerHandle velocityTimer_;
  bool pendingCapture_ = false;

  bool autoScrollActive_ = false;
  double autoScrollStartTime_ = 0;
  AutoScrollState autoScrollState_;
  bool stepInFlight_ = false;                  // a step is being injected, settled or measured
  double lastFrameArrival_ = 0;                // scheduler time of the newest stream frame
  double stepInjectedAt_ = 0;                  // scheduler time the current step's last event went out
  std::optional<QPoint> savedCursorPosition_;  // top-left screen pixels

  // Joins measured during the capture.
  mutable std::mutex deltaCacheLock_;
  stitch::DeltaCache deltaCache_;

  std::optional<stitch::StitchResult> lastResult_;
  QRectF captureRegion_;
  double lastVelocityY_ = 0;
  double lastVelocityTime_ = 0;
  double scrollSpeed_ = 0;
};

}  // namespace rollagram::capture
