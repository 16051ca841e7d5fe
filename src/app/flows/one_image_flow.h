#pragma once

#include "app/capture_flow.h"

namespace rollagram::app {

// One image of a region: selected (region screenshot, OCR) or the last one again (repeat). The
// image goes to the quick access panel, or its text to the clipboard.
class OneImageFlow : public SelectingFlow {
 public:
  OneImageFlow(FlowContext& context, FlowRunner& runner, CaptureRequest request);
  ~OneImageFlow() override;

  void start() override;

 protected:
  void onExit(CapturePhase phase, CapturePhase next) override;
  overlays::SelectionPrompt prompt() const override;
  void selected(QRectF rect) override;

 private:
  void grab(QRectF rect);

  // A region was confirmed: its grab follows.
  bool grabbing_ = false;
};

}  // namespace rollagram::app
