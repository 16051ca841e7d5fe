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
  // While capturing, the overlay frames the region and the preview opens; the overlay stays
  // until the flow goes idle, the preview until the result is shown.
  void onEnter(CapturePhase phase) override;
  void onExit(CapturePhase phase, CapturePhase next) override;
  overlays::SelectionPrompt prompt() const override;
  void selected(QRectF rect) override;

 private:
  void startSession(QRectF rect);
  void performStop();
  void handleCaptureComplete();
  void closePreview();
  void showResult();
  void detachFromSession();

  QRectF region_;
  std::unique_ptr<overlays::PreviewWindow> preview_;
};

}  // namespace rollagram::app
