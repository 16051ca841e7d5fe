#include "app/capture_request.h"

#include "app/gif_flow.h"
#include "app/one_image_flow.h"
#include "app/scrolling_flow.h"
#include "app/window_flow.h"

namespace rollagram::app {

const char* captureKindName(CaptureKind kind) {
  switch (kind) {
    case CaptureKind::scrolling:
      return "scrolling";
    case CaptureKind::region:
      return "region";
    case CaptureKind::ocr:
      return "ocr";
    case CaptureKind::repeat:
      return "repeat";
    case CaptureKind::window:
      return "window";
    case CaptureKind::gif:
      return "gif";
  }
  return "scrolling";
}

std::unique_ptr<CaptureFlow> makeFlow(const CaptureRequest& request, FlowContext& context, FlowRunner& runner) {
  switch (request.kind) {
    case CaptureKind::scrolling:
      return std::make_unique<ScrollingFlow>(context, runner, request);
    case CaptureKind::region:
    case CaptureKind::ocr:
    case CaptureKind::repeat:
      return std::make_unique<OneImageFlow>(context, runner, request);
    case CaptureKind::window:
      return std::make_unique<WindowFlow>(context, runner, request);
    case CaptureKind::gif:
      return std::make_unique<GifFlow>(context, runner, request);
  }
  return nullptr;
}

}  // namespace rollagram::app
