#pragma once

#include <QImage>
#include <QString>
#include <optional>

#include "platform/types.h"

namespace rollagram::capture {

// Errors of one-shot captures.
enum class CaptureError {
  noDisplay,    // no display to capture
  noWindow,     // no on-screen window has the requested id
  frameFailed,  // a first frame was asked of a grabber that already finished
  timeout,      // no complete frame within the grabber's wait
};

QString captureErrorName(CaptureError error);  // "noDisplay", …

// Why a capture produced no image: one of ours, or the platform's own error passed on.
struct CaptureFailure {
  std::optional<CaptureError> captureError;
  platform::PlatformError platformError;  // meaningful when captureError is empty

  static CaptureFailure of(CaptureError error) { return CaptureFailure{error, {}}; }
  static CaptureFailure of(platform::PlatformError error) { return CaptureFailure{std::nullopt, std::move(error)}; }

  bool is(CaptureError error) const { return captureError == error; }
  QString description() const;
};

// An image or the reason there is none.
struct CaptureOutcome {
  QImage image;
  std::optional<CaptureFailure> failure;

  bool ok() const { return !failure && !image.isNull(); }
};

}  // namespace rollagram::capture
