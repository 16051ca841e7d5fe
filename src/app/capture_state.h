#pragma once

namespace rollagram::app {

// What the application is doing; a new capture may start only in `idle`.
enum class CaptureState : unsigned char { idle, selecting, capturing, stopping, recording };

inline const char* captureStateName(CaptureState state) {
  switch (state) {
    case CaptureState::idle:
      return "idle";
    case CaptureState::selecting:
      return "selecting";
    case CaptureState::capturing:
      return "capturing";
    case CaptureState::stopping:
      return "stopping";
    case CaptureState::recording:
      return "recording";
  }
  return "idle";
}

}  // namespace rollagram::app
