#pragma once

#include "app/capture_flow.h"

namespace rollagram::app {

// Pick a window, take one image of it, offer it in the quick access panel.
class WindowFlow : public CaptureFlow {
 public:
  WindowFlow(FlowContext& context, FlowRunner& runner, CaptureRequest request);
  ~WindowFlow() override;

  void start() override;
  void escape() override;
  // The picker gives way to any other capture, as it did when picking was not a phase of its own.
  bool yieldsTo(const CaptureRequest& request) const override { return request.kind != CaptureKind::window; }
  overlays::WindowPickerOverlay* windowPickerOverlay() const override { return picker_.get(); }

 protected:
  // The picker is open while picking.
  void onEnter(CapturePhase phase) override;
  void onExit(CapturePhase phase, CapturePhase next) override;

 private:
  void windowSelected(platform::WindowId id);
  void closePicker();

  std::unique_ptr<overlays::WindowPickerOverlay> picker_;
  platform::DisplayInfo screen_;
};

}  // namespace rollagram::app
