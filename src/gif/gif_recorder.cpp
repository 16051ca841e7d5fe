#include "gif/gif_recorder.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "capture/screen_capture_service.h"
#include "gif/gif_encoder.h"

namespace rollagram::gif {

// Everything a recording owns. Every closure holds it weakly, so a recorder destroyed while it
// is streaming or encoding is simply not called back.
struct GIFRecorder::State {
  State(platform::Platform& platform, core::Scheduler& s, capture::DebugLogFile debugLog)
      : scheduler(s), captureService(platform, s, std::move(debugLog)) {}

  core::Scheduler& scheduler;
  capture::ScreenCaptureService captureService;
  std::vector<QImage> frames;
  std::vector<double> arrivals;  // scheduler time each frame arrived
  double startWallTime = 0;
  QRectF region;
  Completion onComplete;
  bool isStopping = false;
  FrameCount onFrameCount;
  core::TimerHandle limitTimer;
};

// The recorder's steps, as free functions over the shared state so closures can hold it weakly.
class GIFRecorderSteps {
 public:
  using State = GIFRecorder::State;

  static void complete(const std::shared_ptr<State>& s, std::optional<QString> path) {
    // Taken out first: the completion may drop the recorder, and it must never run twice.
    GIFRecorder::Completion onComplete = std::exchange(s->onComplete, nullptr);
    if (onComplete) onComplete(std::move(path));
  }

  static void stop(const std::shared_ptr<State>& s) {
    if (s->isStopping) return;
    s->isStopping = true;
    s->limitTimer.cancel();
    std::vector<QImage> frames = s->frames;
    const double end = std::min(s->scheduler.now(), s->startWallTime + GIFRecorder::maxDuration);
    std::vector<double> durations = GIFRecorder::frameDurations(s->arrivals, s->startWallTime, end);
    std::weak_ptr<State> weak = s;
    core::Scheduler* scheduler = &s->scheduler;
    scheduler->post([weak, scheduler, frames = std::move(frames), durations = std::move(durations)] {
      const auto state = weak.lock();
      if (!state) return;
      state->captureService.stopStream();
      scheduler->runInBackground(core::Pool::userInitiated, [weak, scheduler, frames, durations] {
        std::optional<QString> path = encodeGIF(frames, durations);
        scheduler->post([weak, path = std::move(path)] {
          if (const auto state = weak.lock()) complete(state, path);
        });
      });
    });
  }

  static void frameArrived(const std::shared_ptr<State>& s, const QImage& image) {
    if (s->isStopping) return;
    if (s->scheduler.now() - s->startWallTime >= GIFRecorder::maxDuration) {
      stop(s);
      return;
    }
    QImage scaled = GIFRecorder::scaleDown(image);
    s->frames.push_back(scaled.isNull() ? image : std::move(scaled));
    s->arrivals.push_back(s->scheduler.now());
    const int count = static_cast<int>(s->frames.size());
    std::weak_ptr<State> weak = s;
    s->scheduler.post([weak, count] {
      const auto state = weak.lock();
      if (!state || !state->onFrameCount) return;
      const GIFRecorder::FrameCount onFrameCount = state->onFrameCount;
      onFrameCount(count);
    });
  }

  static void startStream(const std::shared_ptr<State>& s) {
    // A stop that came first has already reported; there is nothing left to record.
    if (s->isStopping) return;
    std::weak_ptr<State> weak = s;
    const auto error = s->captureService.startStream(
        s->region, GIFRecorder::fps,
        [weak](const QImage& image, double) {
          if (const auto state = weak.lock()) frameArrived(state, image);
        },
        [weak](const platform::PlatformError&) {
          if (const auto state = weak.lock()) stop(state);
        });
    if (!error) return;
    // Nothing will arrive, and a stop pressed now must not report a second result.
    s->isStopping = true;
    s->limitTimer.cancel();
    s->scheduler.post([weak] {
      if (const auto state = weak.lock()) complete(state, std::nullopt);
    });
  }
};

GIFRecorder::GIFRecorder(platform::Platform& platform, core::Scheduler& scheduler, capture::DebugLogFile debugLog)
    : state_(std::make_shared<State>(platform, scheduler, std::move(debugLog))) {}

GIFRecorder::~GIFRecorder() { state_->limitTimer.cancel(); }

void GIFRecorder::start(const QRectF& regionBL, Completion onComplete) {
  State& s = *state_;
  s.limitTimer.cancel();
  s.region = regionBL;
  s.onComplete = std::move(onComplete);
  s.frames.clear();
  s.arrivals.clear();
  s.startWallTime = s.scheduler.now();
  s.isStopping = false;
  std::weak_ptr<State> weak = state_;
  // Streams deliver nothing while the picture does not change, so the limit cannot wait for the
  // next frame: it also ends the recording on its own.
  s.limitTimer = s.scheduler.postAfter(maxDuration, [weak] {
    if (const auto state = weak.lock()) GIFRecorderSteps::stop(state);
  });
  s.scheduler.post([weak] {
    if (const auto state = weak.lock()) GIFRecorderSteps::startStream(state);
  });
}

void GIFRecorder::stop() { GIFRecorderSteps::stop(state_); }

std::vector<double> GIFRecorder::frameDurations(const std::vector<double>& arrivals, double start, double end) {
  std::vector<double> durations;
  durations.reserve(arrivals.size());
  for (std::size_t i = 0; i < arrivals.size(); ++i) {
    // The stream sends its first picture as it starts, showing what was there from the start.
    const double from = i == 0 ? start : arrivals[i];
    const double until = i + 1 < arrivals.size() ? arrivals[i + 1] : end;
    durations.push_back(std::max(0.0, until - from));
  }
  return durations;
}

double GIFRecorder::startWallTime() const { return state_->startWallTime; }
const std::vector<QImage>& GIFRecorder::frames() const { return state_->frames; }
QRectF GIFRecorder::region() const { return state_->region; }
bool GIFRecorder::isStopping() const { return state_->isStopping; }
void GIFRecorder::setOnFrameCount(FrameCount onFrameCount) { state_->onFrameCount = std::move(onFrameCount); }

QImage GIFRecorder::scaleDown(const QImage& frame, double maxDimension) {
  const int longest = std::max(frame.width(), frame.height());
  if (longest <= 0 || maxDimension <= 0) return QImage();
  if (maxDimension / longest >= 1.0) return frame;
  // Width × maxDimension ÷ longest rather than width × (maxDimension ÷ longest): the rounded
  // quotient would make the longest side 479 for many widths (537 among them).
  const int width = static_cast<int>(std::floor(frame.width() * maxDimension / longest));
  const int height = static_cast<int>(std::floor(frame.height() * maxDimension / longest));
  if (width <= 0 || height <= 0) return QImage();
  return frame.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace rollagram::gif
