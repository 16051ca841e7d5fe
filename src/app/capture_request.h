#pragma once

#include <QRectF>
#include <memory>
#include <optional>

#include "platform/types.h"

namespace rollagram::app {

// Every kind of capture the application runs. A new kind is a value here and a flow of its own.
enum class CaptureKind : unsigned char { scrolling, region, ocr, repeat, window, gif };

inline constexpr CaptureKind kAllCaptureKinds[] = {CaptureKind::scrolling, CaptureKind::region, CaptureKind::ocr,
                                                   CaptureKind::repeat,    CaptureKind::window, CaptureKind::gif};

const char* captureKindName(CaptureKind kind);

// What the menu, a hotkey, a link or a forwarded command asks for; the flow runner decides what
// happens with it.
struct CaptureRequest {
  CaptureKind kind = CaptureKind::scrolling;
  // A region to capture without asking for one (repeat), in global bottom-left points.
  std::optional<QRectF> region;
  // Scroll the target to its top before a scrolling capture.
  bool fromTop = false;
};

class CaptureFlow;
class FlowRunner;
struct FlowContext;

// The flow that carries out `request`: the one place where a kind meets its flow.
std::unique_ptr<CaptureFlow> makeFlow(const CaptureRequest& request, FlowContext& context, FlowRunner& runner);

}  // namespace rollagram::app
