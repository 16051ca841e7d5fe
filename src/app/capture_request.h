#pragma once

#include <QRectF>
#include <optional>

#include "platform/types.h"

namespace rollagram::app {

// Every kind of capture the application runs. A new kind is a value here (before `count`) and a
// flow file of its own in src/app/flows/ that registers it (see flow_registry.h).
enum class CaptureKind : unsigned char {
  scrolling,
  region,
  ocr,
  repeat,
  window,
  gif,
  count  // not a kind: how many there are
};

inline constexpr int kCaptureKindCount = int(CaptureKind::count);

// What the menu, a hotkey, a link or a forwarded command asks for; the flow runner decides what
// happens with it.
struct CaptureRequest {
  CaptureKind kind = CaptureKind::scrolling;
  // A region to capture without asking for one (repeat), in global bottom-left points.
  std::optional<QRectF> region;
  // Scroll the target to its top before a scrolling capture.
  bool fromTop = false;
};

}  // namespace rollagram::app
