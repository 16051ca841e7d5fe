#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>

#include "app/capture_phase.h"
#include "app/capture_request.h"
#include "app/user_dialogs.h"
#include "core/scheduler.h"
#include "history/capture_history.h"
#include "platform/platform.h"

namespace rollagram::capture {
class CaptureSession;
class SingleShotCapture;
class ScrollInjector;
}  // namespace rollagram::capture
namespace rollagram::overlays {
class SelectionOverlay;
struct SelectionPrompt;
class WindowPickerOverlay;
class PreviewWindow;
class CountdownOverlay;
class RecordingOverlay;
}  // namespace rollagram::overlays
namespace rollagram::gif {
class GIFRecorder;
}

namespace rollagram::app {

class FlowRunner;

// A rectangle as the log lines write it: "{{x, y}, {width, height}}".
QString rectDescription(const QRectF& rect);

// What flows hand their results to, and the application services they use; the delegate.
class FlowHost {
 public:
  virtual ~FlowHost() = default;
  // A one-image result: kept as the last result, recorded in the history, offered in the quick
  // access panel at the pointer.
  virtual void showOneImage(const QImage& image, history::CaptureType type) = 0;
  // The session's last result in the result window (recorded in the history).
  virtual void showResultWindow() = 0;
  virtual void showAlert(AlertStyle style, const QString& message, const QString& informativeText) = 0;
  // Recognizes the text of `image` with the chosen engine; the text goes to the clipboard.
  virtual void recognizeText(const QImage& image) = 0;
  // The selection overlay switched auto-scroll.
  virtual void autoScrollSwitched(bool on) = 0;
};

// Everything a flow works with, owned by the delegate.
struct FlowContext {
  platform::Platform& platform;
  core::Scheduler& scheduler;
  UserDialogs& dialogs;
  capture::CaptureSession& session;
  capture::SingleShotCapture& singleShot;
  capture::ScrollInjector& topInjector;
  FlowHost& host;

  // The screen under the pointer, else the primary one, else the first.
  std::optional<platform::DisplayInfo> screenUnderMouse() const;
  // The pointer in points, where result panels open.
  QPointF mouseLocation() const;
};

// How long a one-image capture waits after taking the selection overlay off the screen: an X
// screen grab cannot leave our windows out, and the windows below need a moment to repaint.
inline constexpr double kOverlayGoneSeconds = 0.2;

// One capture from its start to its result. A flow owns its overlays and moves through the
// phases only by asking the runner: its transition does the work every phase change shares and
// calls the flow's own exit and entry work (onExit, onEnter) around it.
class CaptureFlow {
 public:
  CaptureFlow(FlowContext& context, FlowRunner& runner, CaptureRequest request);
  virtual ~CaptureFlow();
  CaptureFlow(const CaptureFlow&) = delete;
  CaptureFlow& operator=(const CaptureFlow&) = delete;

  const CaptureRequest& request() const { return request_; }

  // Called once, in `idle`; the flow enters its first phase (or finishes at once).
  virtual void start() = 0;
  // Escape: cancels or stops whatever the flow is doing.
  virtual void escape() = 0;
  // The scrolling hotkey while this flow runs: by default the same as Escape.
  virtual void toggle() { escape(); }
  // Whether a request of another kind may replace this flow in its current phase.
  virtual bool yieldsTo(const CaptureRequest&) const { return false; }

  // What the program and tests look at.
  virtual overlays::SelectionOverlay* selectionOverlay() const { return nullptr; }
  virtual overlays::WindowPickerOverlay* windowPickerOverlay() const { return nullptr; }
  virtual overlays::PreviewWindow* previewWindow() const { return nullptr; }
  virtual overlays::CountdownOverlay* countdownOverlay() const { return nullptr; }
  virtual overlays::RecordingOverlay* recordingOverlay() const { return nullptr; }
  virtual gif::GIFRecorder* gifRecorder() const { return nullptr; }

 protected:
  friend class FlowRunner;
  // Called by the runner only, when the phase changes: `onExit` before the shared work (Escape,
  // menu), `onEnter` after it. What a flow shows in a phase opens on entry and closes on exit.
  virtual void onExit(CapturePhase phase, CapturePhase next) {}
  virtual void onEnter(CapturePhase phase) {}

  std::weak_ptr<bool> alive() const { return alive_; }
  // Runs `work` on the main queue later, unless the flow is gone by then.
  void post(std::function<void()> work);
  void postAfter(double seconds, std::function<void()> work);

  FlowContext& context_;
  FlowRunner& runner_;
  CaptureRequest request_;

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A flow that begins with a region selection (scrolling, region, OCR, GIF).
class SelectingFlow : public CaptureFlow {
 public:
  SelectingFlow(FlowContext& context, FlowRunner& runner, CaptureRequest request);
  ~SelectingFlow() override;

  void start() override;
  void escape() override;
  overlays::SelectionOverlay* selectionOverlay() const override { return overlay_.get(); }

 protected:
  // The selection overlay is open while selecting.
  void onEnter(CapturePhase phase) override;
  void onExit(CapturePhase phase, CapturePhase next) override;
  // What the overlay says and offers for this flow.
  virtual overlays::SelectionPrompt prompt() const = 0;
  // A region was confirmed (the overlay is still open; the flow decides what becomes of it).
  virtual void selected(QRectF rect) = 0;
  // Back to idle and done, the selection closed.
  void cancel();
  void closeOverlay();

  std::unique_ptr<overlays::SelectionOverlay> overlay_;
  // Where the overlay opens: the screen under the pointer when the flow started.
  platform::DisplayInfo screen_;

 private:
  void handleSelection(std::optional<QRectF> rect);
  void quickCopy(QRectF rect);
};

}  // namespace rollagram::app
