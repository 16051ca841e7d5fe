#pragma once

#include "app/capture_flow.h"

namespace rollagram::app {

// Select a region, record frames while its content scrolls, stitch, open the result window.
class ScrollingFlow : public SelectingFlow {
 public:
  ScrollingFlow(FlowContext& context, FlowRunner& runner, CaptureRequest request);
  ~ScrollingFlow() override;

  void escape() override;
  void toggle() override;
  overlays::PreviewWindow* previewWindow() const override { return preview_.get(); }

 protected:
  overlays::SelectionPrompt prompt() const override;
  void selected(QRectF rect) override;

 private:
  void startSession(QRectF rect);
  void performStop();
  void handleCaptureComplete();
  // Back to idle; the flow stays until its result window opens (or there is none).
  void endCapture();
  void closePreview();
  void showResult();
  void detachFromSession();

  std::unique_ptr<overlays::PreviewWindow> preview_;
};

}  // namespace rollagram::app
