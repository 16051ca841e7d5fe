#pragma once

namespace rollagram::app {

// What the running capture flow is doing; a new capture may start only in `idle`.
enum class CapturePhase : unsigned char { idle, selecting, picking, capturing, stopping, recording };

inline constexpr CapturePhase kAllCapturePhases[] = {CapturePhase::idle,     CapturePhase::selecting,
                                                     CapturePhase::picking,  CapturePhase::capturing,
                                                     CapturePhase::stopping, CapturePhase::recording};

inline const char* capturePhaseName(CapturePhase phase) {
  switch (phase) {
    case CapturePhase::idle:
      return "idle";
    case CapturePhase::selecting:
      return "selecting";
    case CapturePhase::picking:
      return "picking";
    case CapturePhase::capturing:
      return "capturing";
    case CapturePhase::stopping:
      return "stopping";
    case CapturePhase::recording:
      return "recording";
  }
  return "idle";
}

}  // namespace rollagram::app
