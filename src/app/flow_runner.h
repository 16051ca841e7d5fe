#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/capture_flow.h"
#include "app/capture_phase.h"
#include "app/capture_request.h"
#include "app/flow_registry.h"

namespace rollagram::hotkeys {
class GlobalHotkeyManager;
}

namespace rollagram::app {

// Runs capture requests: at most one flow in a phase other than idle, the phase changed in one
// place with the work every change shares (Escape taken or given back, the menu retitled), and
// flows kept alive until their last background work (a grab, a stitch) is done.
class FlowRunner {
 public:
  FlowRunner(FlowContext& context, hotkeys::GlobalHotkeyManager& hotkeys);
  ~FlowRunner();
  FlowRunner(const FlowRunner&) = delete;
  FlowRunner& operator=(const FlowRunner&) = delete;

  // Whether a new flow may start: the screen may be captured (may ask the user). Empty: yes.
  std::function<bool()> startCheck;
  // After every phase change (the menu title follows it).
  std::function<void(CapturePhase)> onPhaseChanged;
  // Whether a modal dialog is open; a request raised meanwhile waits until it closes, since a
  // selection opened under a modal dialog gets no mouse input.
  std::function<bool()> modalOpen;
  // Escape while no flow takes it (the quick access panel is dismissed with it).
  std::function<void()> escapeOutsideFlows;

  // The one way in for every trigger.
  void request(const CaptureRequest& request);
  void escape();
  // A modal dialog closed: a request that waited for it runs now.
  void modalClosed();

  CapturePhase phase() const { return phase_; }
  // The flow in a phase other than idle, if any.
  CaptureFlow* flow() const { return flow_.get(); }
  // Current or still finishing flows, newest first.
  std::vector<CaptureFlow*> flows() const;
  template <typename T>
  T* find(T* (CaptureFlow::*getter)() const) const {
    for (CaptureFlow* flow : flows()) {
      if (T* found = (flow->*getter)()) return found;
    }
    return nullptr;
  }

  // For flows: enter `phase`, the one place where phases change. Runs the flow's exit work for
  // the phase it leaves, the shared work, then the flow's entry work. Leaving for idle ends the
  // flow's phases; it stays alive (and its callbacks keep working) until it calls `finished`.
  void transition(CaptureFlow& flow, CapturePhase phase);
  // For flows: all work is done; the flow is deleted once control is back in the event loop.
  void finished(CaptureFlow& flow);
  // Whether Escape is taken from other applications in `phase`.
  static bool takesEscape(CapturePhase phase);
  // Keeps the Escape hotkey in step with the phase and what else wants it.
  void updateEscape();
  // Whether something outside the flows (an open quick access panel) wants Escape while idle.
  void setEscapeWantedOutsideFlows(bool wanted);

 private:
  void startFlow(const CaptureRequest& request);

  FlowContext& context_;
  hotkeys::GlobalHotkeyManager& hotkeys_;
  CapturePhase phase_ = CapturePhase::idle;
  std::unique_ptr<CaptureFlow> flow_;
  std::vector<std::unique_ptr<CaptureFlow>> finishing_;
  std::vector<std::unique_ptr<CaptureFlow>> retired_;
  bool escapeWantedOutsideFlows_ = false;
  std::optional<CaptureRequest> waiting_;
  double lastToggleTime_ = -1e9;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace rollagram::app
