#include "capture/capture_session.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "stitch/pair_measurement.h"

namespace rollagram::capture {

namespace {

// Manual mode: a frame is asked for after this much tracked movement (or less in a short region,
// so that the frame kept still overlaps the last one when tracking undercounts and the picture
// lags a click behind), unless scrolling is faster than the stream can show sharply.
constexpr double kMovementForFrame = 300.0;
constexpr double kMaxMovementShareOfRegion = 0.4;
constexpr double kMaxScrollSpeed = 3000.0;
constexpr double kFastScrollRetrySeconds = 0.15;
constexpr double kVelocityTickSeconds = 0.01;

}  // namespace

std::shared_ptr<CaptureSession> CaptureSession::create(platform::Platform& platform, core::Scheduler& scheduler,
                                                       ScreenCaptureService& captureService) {
  return std::shared_ptr<CaptureSession>(new CaptureSession(platform, scheduler, captureService));
}

CaptureSession::CaptureSession(platform::Platform& platform, core::Scheduler& scheduler,
                               ScreenCaptureService& captureService)
    : platform_(platform),
      scheduler_(scheduler),
      captureService_(captureService),
      scrollTracker_(platform, scheduler),
      scrollInjector_(platform, scheduler) {}

CaptureSession::~CaptureSession() { velocityTimer_.cancel(); }

stitch::DeltaCache CaptureSession::deltaCacheCopy() const {
  std::lock_guard lock(deltaCacheLock_);
  return deltaCache_;
}

void CaptureSession::status(const QString& text) {
  if (onStatusText) onStatusText(text);
}

std::optional<platform::PlatformError> CaptureSession::startCapture(const QRectF& region) {
  if (isCapturing_) return std::nullopt;
  // A desktop that asks before letting us scroll asks before the first frame, not over it.
  if (autoScroll) {
    if (auto refused = platform_.inputInjector().prepare()) return refused;
  }
  isCapturing_ = true;
  captureRegion_ = region;
  capturedFrames_.clear();
  picturesBetween_.clear();
  {
    std::lock_guard lock(deltaCacheLock_);
    deltaCache_.clear();
  }
  pendingCapture_ = true;
  lastVelocityY_ = 0;
  lastVelocityTime_ = 0;
  scrollSpeed_ = 0;

  if (autoScroll) preStartTargeting();
  scrollTracker_.startTracking(scrollInjector_.targetPid());
  pendingCapture_ = true;
  core::Log::system(core::format("[rollagram] capture started, tracker: %s, pendingCapture=true",
                                 qPrintable(stitch::trackMethodText(scrollTracker_.activeMethod()))));

  velocityTimer_.cancel();
  velocityTimer_ = scheduler_.repeating(kVelocityTickSeconds, [self = weak()] {
    if (auto session = self.lock()) session->velocityTick();
  });

  auto error = captureService_.startStream(
      region, autoScroll ? captureFPS : manualCaptureFPS,
      [self = weak()](const QImage& image, double time) {
        if (auto session = self.lock()) session->handleFrame(image, time);
      },
      [self = weak()](const platform::PlatformError& e) {
        if (auto session = self.lock()) session->onStreamError(e);
      });
  if (error) {
    // Nothing runs: leave the session ready for the next capture instead of "capturing" for ever.
    isCapturing_ = false;
    pendingCapture_ = false;
    velocityTimer_.cancel();
    velocityTimer_ = {};
    scrollTracker_.stopTracking();
    return error;
  }
  if (autoScroll) startAutoScroll();
  return std::nullopt;
}

double CaptureSession::movementForFrame() const {
  return std::min(kMovementForFrame, kMaxMovementShareOfRegion * captureRegion_.height());
}

void CaptureSession::velocityTick() {
  if (autoScrollActive_) return;
  const double y = scrollTracker_.peekScrollY();
  const double now = scheduler_.now();
  if (lastVelocityTime_ > 0 && now - lastVelocityTime_ > 0.001) {
    scrollSpeed_ = std::fabs(y - lastVelocityY_) / (now - lastVelocityTime_);
  }
  lastVelocityY_ = y;
  lastVelocityTime_ = now;
  if (!pendingCapture_ && !capturedFrames_.empty() &&
      std::fabs(y - capturedFrames_.back().scrollY) >= movementForFrame() && scrollSpeed_ < kMaxScrollSpeed) {
    pendingCapture_ = true;
  }
}

void CaptureSession::handleFrame(const QImage& image, double timestamp) {
  if (!isCapturing_) return;
  latestFrame_ = image;
  latestFrameTime_ = timestamp;
  if (onPreviewUpdate) onPreviewUpdate(image);
  if (autoScrollActive_) {
    autoScrollFrame(image, timestamp);
    return;
  }
  if (static_cast<int>(capturedFrames_.size()) >= maxFrames) return;  // the stop is on its way
  if (!pendingCapture_) {
    rememberPictureBetween(image, timestamp);
    return;
  }
  pendingCapture_ = false;
  if (scrollSpeed_ > kMaxScrollSpeed) {
    // Streams deliver only changed pictures: after a wheel click's jump the picture is often idle
    // by the time of the retry, and waiting for the next change would skip a whole step (more
    // than the viewport when clicks come slowly). The latest picture is the current one, so the
    // retry takes it.
    scheduler_.postAfter(kFastScrollRetrySeconds, [self = weak()] {
      auto session = self.lock();
      if (!session) return;
      session->pendingCapture_ = true;
      if (session->isCapturing_ && !session->autoScrollActive_ && !session->latestFrame_.isNull()) {
        session->handleFrame(session->latestFrame_, session->scheduler_.now());
      }
    });
    return;
  }
  const auto [y, method] = scrollTracker_.currentScrollY();
  if (!capturedFrames_.empty() && std::fabs(y - capturedFrames_.back().scrollY) <= captureDedupThreshold) return;
  const std::optional<stitch::PairMeasurement> join = keepPicturesThatBridge(image, y);
  keepFrame(image, y, timestamp, method, 0.0, join ? &*join : nullptr);
  const stitch::CapturedFrame& kept = capturedFrames_.back();
  core::Log::system(core::format("[rollagram] frame #%d: scrollY=%.1f pts=%.3f total=%d",
                                 int(capturedFrames_.size()) - 1, kept.scrollY, kept.timestamp,
                                 int(capturedFrames_.size())));
  // At the limit the capture ends as a stop does, as auto-scroll does: dropping the oldest frames
  // instead would cut the top off the result without a word.
  if (static_cast<int>(capturedFrames_.size()) >= maxFrames) {
    core::Log::system(core::format("[rollagram] frame limit (%d) reached: stopping", maxFrames));
    status(QStringLiteral("Frame limit reached (%1 frames): the capture ends here").arg(maxFrames));
    scheduler_.post([self = weak()] {
      if (auto session = self.lock()) session->stop();
    });
  }
}

void CaptureSession::rememberPictureBetween(const QImage& image, double timestamp) {
  if (capturedFrames_.empty()) return;
  stitch::CapturedFrame picture;
  picture.image = image;
  picture.scrollY = scrollTracker_.peekScrollY();
  picture.timestamp = timestamp;
  picturesBetween_.push_back(std::move(picture));
  if (static_cast<int>(picturesBetween_.size()) <= maxPicturesBetween) return;
  // Thin the older half instead of dropping the oldest: what bridges a jump is usually a picture
  // close to either end, and every other one of the older pictures still spans the same way.
  std::vector<stitch::CapturedFrame> thinned;
  const std::size_t half = picturesBetween_.size() / 2;
  for (std::size_t i = 0; i < picturesBetween_.size(); ++i) {
    if (i < half && i % 2 == 1) continue;
    thinned.push_back(std::move(picturesBetween_[i]));
  }
  picturesBetween_ = std::move(thinned);
}

std::optional<stitch::PairMeasurement> CaptureSession::keepPicturesThatBridge(const QImage& image, double y) {
  std::vector<stitch::CapturedFrame> between = std::move(picturesBetween_);
  picturesBetween_.clear();
  if (capturedFrames_.empty()) return std::nullopt;
  const double lastTimestamp = capturedFrames_.back().timestamp;
  std::erase_if(between, [&](const stitch::CapturedFrame& p) {
    return p.image.isNull() || p.timestamp <= lastTimestamp || p.image == image;
  });
  if (between.empty()) return std::nullopt;
  // A flick (or a viewer's page turn) can carry the content past the whole region between two
  // requested pictures; tracking only hints at how far. The join of the new frame is measured
  // here instead of in the background (a millisecond or two), and pictures in between are kept
  // only where the new frame's join cannot be proven: the newest one the last kept frame proves,
  // else (a jump nothing proves) the first one after it, so that the rows it shows are not lost.
  std::size_t from = 0;
  while (true) {
    const stitch::CapturedFrame& anchor = capturedFrames_.back();
    const stitch::PairMeasurement toNew =
        stitch::measureImagePair(anchor.image, image, predictedRows(anchor.scrollY, y, image));
    if (toNew.verified() || from >= between.size()) return toNew;
    // Newest first: the first proven join is the farthest step the pixels allow.
    std::vector<stitch::PairMeasurement> joins(between.size());
    std::optional<std::size_t> keep;
    for (std::size_t i = between.size(); i-- > from;) {
      joins[i] = stitch::measureImagePair(anchor.image, between[i].image,
                                          predictedRows(anchor.scrollY, between[i].scrollY, image));
      if (joins[i].kind == stitch::PairMeasurement::Kind::moved) {
        keep = i;
        break;
      }
    }
    if (!keep) {
      for (std::size_t i = from; i < between.size() && !keep; ++i) {
        if (joins[i].kind != stitch::PairMeasurement::Kind::still) keep = i;
      }
    }
    if (!keep) return toNew;  // every picture in between shows what the last kept frame shows
    const stitch::CapturedFrame& picture = between[*keep];
    const stitch::PairMeasurement& join = joins[*keep];
    core::Log::system(core::format("[rollagram] frame #%d: a picture from in between kept too (%s)",
                                   int(capturedFrames_.size()),
                                   join.verified() ? ("offset " + std::to_string(join.offset) + " proven").c_str()
                                                   : "its join cannot be proven either"));
    keepFrame(picture.image, picture.scrollY, picture.timestamp, picture.method, 0.0, &join);
    from = *keep + 1;
  }
}

void CaptureSession::keepFrame(const QImage& image, double y, double timestamp, stitch::TrackMethod method,
                               double injectedDelta, const stitch::PairMeasurement* joinToLast) {
  stitch::CapturedFrame frame;
  frame.image = image;
  frame.scrollY = y;
  frame.timestamp = timestamp;
  frame.method = method;
  frame.injectedDelta = injectedDelta;
  if (!capturedFrames_.empty()) {
    if (joinToLast) {
      recordJoin(timestamp, capturedFrames_.back().timestamp, *joinToLast);
    } else {
      premeasure(capturedFrames_.back(), frame);
    }
  }
  capturedFrames_.push_back(std::move(frame));
}

double CaptureSession::pixelsPerPoint(const QImage& image) const {
  return captureRegion_.width() > 0 ? image.width() / captureRegion_.width() : 1.0;
}

int CaptureSession::predictedRows(double fromY, double toY, const QImage& image) const {
  return static_cast<int>(std::lround(std::clamp((toY - fromY) * pixelsPerPoint(image), -1e9, 1e9)));
}

void CaptureSession::recordJoin(double timestamp, double previousTimestamp, const stitch::PairMeasurement& m) {
  std::lock_guard lock(deltaCacheLock_);
  deltaCache_[timestamp] = {double(m.offset), m.confidence, previousTimestamp, m.verified()};
}

void CaptureSession::premeasure(const stitch::CapturedFrame& previous, const stitch::CapturedFrame& next) {
  const int predicted = next.scrollY != previous.scrollY ? predictedRows(previous.scrollY, next.scrollY, next.image)
                                                         : predictedRows(0, next.injectedDelta, next.image);
  scheduler_.runInBackground(core::Pool::utility, [self = weak(), previous, next, predicted] {
    const stitch::PairMeasurement m = stitch::measureImagePair(previous.image, next.image, predicted);
    if (auto session = self.lock()) session->recordJoin(next.timestamp, previous.timestamp, m);
  });
}

void CaptureSession::stop() {
  if (!isCapturing_) return;
  isCapturing_ = false;
  stopAutoScroll();
  velocityTimer_.cancel();
  velocityTimer_ = {};

  // A stop while the first picture was still settling keeps the picture the screen shows.
  if (capturedFrames_.empty() && !latestFrame_.isNull()) {
    const auto [y, method] = scrollTracker_.currentScrollY();
    keepFrame(latestFrame_, y, latestFrameTime_, method, 0.0);
  }
  // The view shown at the stop belongs in the result; the stitcher leaves it out again when the
  // pixels show it did not move.
  if (!capturedFrames_.empty() && !latestFrame_.isNull() && latestFrame_ != capturedFrames_.back().image) {
    const auto [y, method] = scrollTracker_.currentScrollY();
    // A flick just before the stop may have left pictures in between that the final view needs.
    if (const std::optional<stitch::PairMeasurement> join = keepPicturesThatBridge(latestFrame_, y)) {
      keepFrame(latestFrame_, y, scheduler_.now(), method, 0.0, &*join);
    } else {
      stitch::CapturedFrame final;
      final.image = latestFrame_;
      final.scrollY = y;
      final.timestamp = scheduler_.now();
      final.method = method;
      final.injectedDelta = 0;
      capturedFrames_.push_back(std::move(final));
    }
  }
  picturesBetween_.clear();
  scrollTracker_.stopTracking();
  captureService_.stopStream();

  std::vector<stitch::CapturedFrame> frames = std::move(capturedFrames_);
  capturedFrames_.clear();
  latestFrame_ = QImage();
  core::Log::system(core::format("[rollagram] stop: %d frames, scrollY: %.1f → %.1f", int(frames.size()),
                                 frames.empty() ? -1.0 : frames.front().scrollY,
                                 frames.empty() ? -1.0 : frames.back().scrollY));
  const int count = static_cast<int>(frames.size());
  if (count > 1) {
    lastResult_ = stitch::StitchResult{frames.back().image, 0, count};
    if (onCaptureComplete) onCaptureComplete();
    const stitch::DeltaCache table = deltaCacheCopy();
    const double scale = pixelsPerPoint(frames.front().image);
    core::Scheduler& scheduler = scheduler_;
    scheduler_.runInBackground(core::Pool::userInitiated,
                               [self = weak(), frames = std::move(frames), table, scale, &scheduler]() mutable {
                                 stitchWork(self, std::move(frames), std::move(table), scale, scheduler);
                               });
  } else if (count == 1) {
    lastResult_ = stitch::StitchResult{frames.front().image, 0, 1};
    if (onCaptureComplete) onCaptureComplete();
  } else {
    if (onCaptureComplete) onCaptureComplete();
  }
}

void CaptureSession::stitchWork(std::weak_ptr<CaptureSession> session, std::vector<stitch::CapturedFrame> frames,
                                stitch::DeltaCache table, double scale, core::Scheduler& scheduler) {
  if (session.expired()) return;
  const double t0 = scheduler.now();
  stitch::StitchResult result = stitch::CoordinateStitcher().stitch(frames, table, scale);
  result.elapsedTime = scheduler.now() - t0;
  scheduler.post([session, result = std::move(result)] {
    auto self = session.lock();
    if (!self) return;
    if (!result.image.isNull()) {
      core::Log::system(core::format("[rollagram] stitch done: %dx%d in %.2fs", result.image.width(),
                                     result.image.height(), result.elapsedTime));
      self->lastResult_ = result;
    } else {
      core::Log::system("[rollagram] stitch failed, keeping last frame");
    }
    if (self->onStitchComplete) self->onStitchComplete();
  });
}

void CaptureSession::onStreamError(const platform::PlatformError& error) {
  core::Log::system(core::format("[rollagram] capture error: %s", qPrintable(error.message)));
  if (!isCapturing_) return;
  if (onError) onError(error);
  // The frames kept so far are the capture: end it as a stop does, so they become the result
  // (and are stitched) instead of being dropped by the next start.
  stop();
}

}  // namespace rollagram::capture
