#include "app/capture_flow.h"

#include <QGuiApplication>

#include "app/flow_runner.h"
#include "capture/capture_session.h"
#include "capture/single_shot_capture.h"
#include "core/log.h"
#include "core/settings.h"
#include "editor/output.h"
#include "hotkeys/global_hotkey_manager.h"
#include "hotkeys/key_names.h"
#include "overlays/selection_overlay.h"
#include "overlays/selection_prompt.h"
#include "overlays/selection_view.h"

namespace rollagram::app {

QString rectDescription(const QRectF& r) {
  return QStringLiteral("{{%1, %2}, {%3, %4}}")
      .arg(r.x(), 0, 'g', 12)
      .arg(r.y(), 0, 'g', 12)
      .arg(r.width(), 0, 'g', 12)
      .arg(r.height(), 0, 'g', 12);
}

std::optional<platform::DisplayInfo> FlowContext::screenUnderMouse() const {
  auto& windowSystem = platform.windowSystem();
  const auto displays = windowSystem.displays();
  if (displays.empty()) return std::nullopt;
  const QPoint pointer = windowSystem.pointerLocation();
  for (const auto& display : displays) {
    if (display.frame.contains(pointer)) return display;
  }
  for (const auto& display : displays) {
    if (display.isPrimary) return display;
  }
  return displays.front();
}

QPointF FlowContext::mouseLocation() const {
  auto& windowSystem = platform.windowSystem();
  const double scale = windowSystem.scaleFactor() > 0 ? windowSystem.scaleFactor() : 1.0;
  return QPointF(windowSystem.pointerLocation()) / scale;
}

CaptureFlow::CaptureFlow(FlowContext& context, FlowRunner& runner, CaptureRequest request)
    : context_(context), runner_(runner), request_(request) {}

CaptureFlow::~CaptureFlow() { *alive_ = false; }

void CaptureFlow::post(std::function<void()> work) {
  context_.scheduler.post([alive = alive(), work = std::move(work)] {
    if (alive.lock()) work();
  });
}

void CaptureFlow::postAfter(double seconds, std::function<void()> work) {
  context_.scheduler.postAfter(seconds, [alive = alive(), work = std::move(work)] {
    if (alive.lock()) work();
  });
}

SelectingFlow::SelectingFlow(FlowContext& context, FlowRunner& runner, CaptureRequest request)
    : CaptureFlow(context, runner, request) {}

SelectingFlow::~SelectingFlow() { closeOverlay(); }

void SelectingFlow::start() {
  const auto screen = context_.screenUnderMouse();
  if (!screen) {
    runner_.finished(*this);
    return;
  }
  screen_ = *screen;
  runner_.transition(*this, CapturePhase::selecting);
}

void SelectingFlow::onEnter(CapturePhase phase) {
  if (phase != CapturePhase::selecting) return;
  overlay_ = std::make_unique<overlays::SelectionOverlay>(context_.platform, context_.scheduler);
  overlay_->prompt = prompt();
  overlay_->autoScrollEnabled = context_.session.autoScroll;
  overlay_->onToggleAutoScroll = [this, alive = alive()] {
    if (alive.lock() && overlay_) context_.host.autoScrollSwitched(overlay_->autoScrollEnabled);
  };
  overlay_->lastRegion = core::Settings::shared().lastSelectionRegion();
  overlay_->onSelection = [this](std::optional<QRectF> rect) { post([this, rect] { handleSelection(rect); }); };
  // While the overlay holds the keyboard the passive hotkey grabs do not fire: the scrolling
  // hotkey typed into it still reaches the runner.
  overlay_->onOtherKey = [this](int key, Qt::KeyboardModifiers modifiers) {
    const auto code = hotkeys::macKeyCodeForQtKey(key);
    if (!code) return;
    const hotkeys::HotkeyConfig pressed{*code, hotkeys::carbonModifiers(modifiers)};
    if (pressed != hotkeys::GlobalHotkeyManager::config(hotkeys::HotkeySlot::scrolling)) return;
    FlowRunner& runner = runner_;
    post([&runner] { runner.request(CaptureRequest{CaptureKind::scrolling, std::nullopt, false}); });
  };
  overlay_->onCopy = [this](QRectF rect) { post([this, rect] { quickCopy(rect); }); };
  overlay_->show(screen_);
}

void SelectingFlow::onExit(CapturePhase phase, CapturePhase next) {
  if (phase == CapturePhase::selecting) closeOverlay();
}

void SelectingFlow::escape() {
  if (runner_.phase() == CapturePhase::selecting && runner_.flow() == this) cancel();
}

void SelectingFlow::cancel() { runner_.finished(*this); }

void SelectingFlow::closeOverlay() {
  if (!overlay_) return;
  overlay_->close();
  overlay_.reset();
}

void SelectingFlow::handleSelection(std::optional<QRectF> rect) {
  if (runner_.flow() != this || runner_.phase() != CapturePhase::selecting) return;
  if (!rect) {
    cancel();
    return;
  }
  core::Log::system(QStringLiteral("[rollagram] selected region: %1").arg(rectDescription(*rect)));
  core::Settings::shared().setLastSelectionRegion(*rect);
  selected(*rect);
}

void SelectingFlow::quickCopy(QRectF rect) {
  if (runner_.flow() != this || runner_.phase() != CapturePhase::selecting) return;
  const bool overlayWasOpen = overlay_ != nullptr;
  runner_.transition(*this, CapturePhase::idle);
  const auto grab = [this, rect] {
    context_.singleShot.captureRegion(rect, [this, alive = alive(), rect](capture::CaptureOutcome outcome) {
      if (!alive.lock()) return;
      if (outcome.ok()) {
        editor::copyImageToClipboard(outcome.image, QGuiApplication::clipboard());
      } else {
        core::Log::system(QStringLiteral("[rollagram] quick copy capture failed: %1").arg(rectDescription(rect)));
      }
      runner_.finished(*this);
    });
  };
  if (!overlayWasOpen) {
    grab();
    return;
  }
  postAfter(kOverlayGoneSeconds, grab);
}

}  // namespace rollagram::app
