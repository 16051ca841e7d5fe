#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "capture/debug_log_file.h"
#include "core/scheduler.h"
#include "platform/platform.h"

namespace rollagram::gif {

class GIFRecorderSteps;

// Records one screen region into a looping GIF: frames from its own capture stream, scaled to
// at most 480 pixels on the longest side, for at most 15 seconds, encoded off the main thread.
// The stream delivers only changes, so each frame is shown until the next one arrived and the
// last until the recording ended: the GIF plays as long as the recording took.
// Use from the main thread. A recorder serves one recording; it may be destroyed at any time,
// after which nothing it started calls back.
class GIFRecorder {
 public:
  using Completion = std::function<void(std::optional<QString> path)>;
  using FrameCount = std::function<void(int count)>;

  static constexpr int fps = 15;
  static constexpr double maxDuration = 15.0;
  static constexpr double maxDimension = 480.0;

  GIFRecorder(platform::Platform& platform, core::Scheduler& scheduler,
              capture::DebugLogFile debugLog = capture::DebugLogFile());
  ~GIFRecorder();
  GIFRecorder(const GIFRecorder&) = delete;
  GIFRecorder& operator=(const GIFRecorder&) = delete;

  // Starts recording `regionBL` (points, origin at the bottom-left of the screen) and returns at
  // once. `onComplete` runs once, later, on the main queue: with the GIF's path, or with none when
  // the stream could not start, no frame was recorded or encoding failed.
  void start(const QRectF& regionBL, Completion onComplete);
  // Ends the recording and encodes what was recorded. Later calls do nothing.
  void stop();

  // scheduler.now() when start() was called (the elapsed time shown is now() minus this).
  double startWallTime() const;
  const std::vector<QImage>& frames() const;
  QRectF region() const;
  bool isStopping() const;
  // Called on the main queue with the number of frames after each stored frame.
  void setOnFrameCount(FrameCount onFrameCount);

  // The frame scaled so its longest side is maxDimension pixels (sizes rounded down, smooth
  // filtering); frames already that small are returned unchanged. Null when scaling fails.
  // How long each frame was on screen, from the times the frames arrived: the first from `start`,
  // each until the next arrived, the last until `end`.
  static std::vector<double> frameDurations(const std::vector<double>& arrivals, double start, double end);

  static QImage scaleDown(const QImage& frame, double maxDimension = GIFRecorder::maxDimension);

 private:
  friend class GIFRecorderSteps;
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace rollagram::gif
