#include "capture/capture_error.h"

namespace rollagram::capture {

QString captureErrorName(CaptureError error) {
  switch (error) {
    case CaptureError::noDisplay:
      return QStringLiteral("noDisplay");
    case CaptureError::noWindow:
      return QStringLiteral("noWindow");
    case CaptureError::frameFailed:
      return QStringLiteral("frameFailed");
    case CaptureError::timeout:
      return QStringLiteral("timeout");
  }
  return QStringLiteral("unknown");
}

QString CaptureFailure::description() const {
  if (captureError) return QStringLiteral("CaptureError.") + captureErrorName(*captureError);
  return platformError.message;
}

}  // namespace rollagram::capture
