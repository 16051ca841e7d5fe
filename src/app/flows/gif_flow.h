#pragma once

#include "app/capture_flow.h"

namespace rollagram::app {

// Recording a region as an animated GIF: selection, countdown, recording with its border and
// indicator, then the dialog that saves or copies the file.
class GifFlow : public SelectingFlow {
 public:
  GifFlow(FlowContext& context, FlowRunner& runner, CaptureRequest request);
  ~GifFlow() override;

  void escape() override;
  void toggle() override;
  overlays::CountdownOverlay* countdownOverlay() const override { return countdown_.get(); }
  overlays::RecordingOverlay* recordingOverlay() const override { return recordingOverlay_.get(); }
  gif::GIFRecorder* gifRecorder() const override { return recorder_.get(); }

 protected:
  // The countdown, then the recording's border, indicator and recorder, live while recording.
  void onEnter(CapturePhase phase) override;
  void onExit(CapturePhase phase, CapturePhase next) override;
  overlays::SelectionPrompt prompt() const override;
  void selected(QRectF rect) override;

 private:
  void beginRecording();
  void stopRecording();
  void finishRecording(std::optional<QString> location);
  void offerFile(const QString& location);

  QRectF region_;
  std::unique_ptr<overlays::CountdownOverlay> countdown_;
  std::unique_ptr<overlays::RecordingOverlay> recordingOverlay_;
  std::unique_ptr<gif::GIFRecorder> recorder_;
  core::TimerHandle timer_;
};

}  // namespace rollagram::app
