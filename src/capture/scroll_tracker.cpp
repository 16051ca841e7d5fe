#include "capture/scroll_tracker.h"

#include <cmath>
#include <functional>
#include <vector>

#include "capture/coordinates.h"
#include "core/log.h"

namespace rollagram::capture {

namespace {

using Element = std::shared_ptr<platform::AccessibleElement>;

constexpr int kFocusChainLimit = 10;
constexpr int kScrollAreaSearchDepth = 4;
constexpr double kLineDeltaPoints = 10.0;
constexpr double kMinVelocityIntervalSeconds = 0.001;

const QString kScrollAreaRole = QStringLiteral("AXScrollArea");
const QString kWebAreaRole = QStringLiteral("AXWebArea");

bool hasRole(const Element& element, const QString& role) {
  auto value = element->role();
  return value && *value == role;
}

// Depth-first, pre-order, the window itself at depth 0.
Element findScrollArea(const Element& element, int depth) {
  if (!element || depth > kScrollAreaSearchDepth) return nullptr;
  if (hasRole(element, kScrollAreaRole)) return element;
  for (const auto& child : element->children()) {
    if (auto found = findScrollArea(child, depth + 1)) return found;
  }
  return nullptr;
}

}  // namespace

struct ScrollTracker::State {
  mutable std::mutex lock;
  TrackMethod activeMethod = TrackMethod::unknown;
  std::int32_t targetPid = 0;
  double lastScrollY = 0;
  double scrollVelocity = 0;
  int viewportY = 0;
  int viewportHeight = 0;
  bool isTracking = false;
  double prevScrollY = 0;
  double prevTimestamp = 0;
  double axContentHeight = 0;
  double axViewportHeight = 0;
  bool axCacheValid = false;
  double cgEventAccumulatedY = 0;
  std::unique_ptr<platform::ScrollListener> listener;
  double scale = 1.0;  // pixels per point of the accessibility geometry

  // All below run with `lock` held.
  void detectViewport(platform::Platform& platform);
  std::optional<double> axPosition(platform::Accessibility& accessibility);
  void refreshCache(const Element& scrollArea);
};

void ScrollTracker::State::detectViewport(platform::Platform& platform) {
  Element element = platform.accessibility().focusedElement();
  if (!element) return;
  Element chosen;
  Element webArea;
  for (int examined = 0; examined < kFocusChainLimit && element; ++examined) {
    if (hasRole(element, kScrollAreaRole)) {
      chosen = element;
      break;
    }
    if (hasRole(element, kWebAreaRole) && !webArea) webArea = element;
    element = element->parent();
  }
  if (!chosen) chosen = webArea;
  if (!chosen) return;
  const auto position = chosen->position();
  const auto size = chosen->size();
  if (!position || !size) return;

  const ScreenGeometry geometry = ScreenGeometry::of(platform.windowSystem());
  const double positionY = position->y() / scale;
  const double sizeHeight = size->height() / scale;
  const int screenHeight = static_cast<int>(geometry.heightPoints());
  const int top = static_cast<int>(positionY);
  const int height = static_cast<int>(sizeHeight);
  int bottom = screenHeight - top - height;
  if (bottom < 1) bottom = 0;
  viewportY = bottom;
  viewportHeight = height;
  core::Log::system(
      core::format("[rollagram] AX viewport: pos.y=%.0f size.h=%.0f screenH=%d → viewportY=%d contentH=%d", positionY,
                   sizeHeight, screenHeight, viewportY, viewportHeight));
}

void ScrollTracker::State::refreshCache(const Element& scrollArea) {
  if (auto size = scrollArea->size()) axViewportHeight = size->height() / scale;
  if (auto contents = scrollArea->contents()) {
    if (auto size = contents->size()) axContentHeight = size->height() / scale;
  }
  if (axContentHeight == 0) {
    if (auto contents = scrollArea->contents()) {
      const auto children = contents->children();
      if (!children.empty() && children.front()) {
        if (auto size = children.front()->size()) axContentHeight = size->height() / scale;
      }
    }
  }
  axCacheValid = axContentHeight > 0 && axViewportHeight > 0;
  if (axCacheValid) {
    core::Log::system(core::format("[rollagram] AX cache: content=%.0f viewport=%.0f range=%.0f", axContentHeight,
                                   axViewportHeight, axContentHeight - axViewportHeight));
  }
}

std::optional<double> ScrollTracker::State::axPosition(platform::Accessibility& accessibility) {
  if (targetPid <= 0) return std::nullopt;
  for (const auto& window : accessibility.applicationWindows(targetPid)) {
    Element scrollArea = findScrollArea(window, 0);
    if (!scrollArea) continue;
    if (!axCacheValid) refreshCache(scrollArea);
    if (auto bar = scrollArea->verticalScrollBar()) {
      const auto fraction = bar->value();
      const double range = axContentHeight - axViewportHeight;
      // The scroll bar's value is the scrolled fraction of the range.
      if (fraction && range > 0) return *fraction * range;
    }
    if (auto contents = scrollArea->contents()) {
      const auto areaPosition = scrollArea->position();
      const auto contentPosition = contents->position();
      if (areaPosition && contentPosition) return (areaPosition->y() - contentPosition->y()) / scale;
    }
  }
  return std::nullopt;
}

ScrollTracker::ScrollTracker(platform::Platform& platform, core::Scheduler& scheduler)
    : platform_(platform), scheduler_(scheduler), state_(std::make_shared<State>()) {}

ScrollTracker::~ScrollTracker() {
  std::unique_ptr<platform::ScrollListener> listener;
  {
    std::lock_guard guard(state_->lock);
    listener = std::move(state_->listener);
    state_->isTracking = false;
  }
  if (listener) listener->stop();
}

void ScrollTracker::startTracking(std::int32_t pid) {
  std::unique_ptr<platform::ScrollListener> stale;
  {
    State& s = *state_;
    std::lock_guard guard(s.lock);
    if (s.isTracking) return;
    stale = std::move(s.listener);
    s.isTracking = true;
    s.targetPid = pid;
    s.prevScrollY = s.lastScrollY = s.scrollVelocity = 0;
    s.viewportY = s.viewportHeight = 0;
    s.axContentHeight = s.axViewportHeight = 0;
    s.axCacheValid = false;
    s.prevTimestamp = scheduler_.now();
    const double scale = platform_.windowSystem().scaleFactor();
    s.scale = scale > 0 ? scale : 1.0;

    auto& accessibility = platform_.accessibility();
    const bool trusted = accessibility.isTrusted();
    if (trusted) s.detectViewport(platform_);
    // The accessibility attempt runs for any pid; without a positive one it yields nothing and
    // tracking falls back to wheel events.
    if (trusted) {
      const auto position = s.axPosition(accessibility);
      if (position && s.axContentHeight > s.axViewportHeight) {
        s.activeMethod = TrackMethod::ax;
        s.lastScrollY = *position;
        core::Log::system(core::format("[rollagram] ScrollTracker: AX API, initial scrollY=%.1f range=%.0f", *position,
                                       s.axContentHeight - s.axViewportHeight));
        return;
      }
      core::Log::system("[rollagram] ScrollTracker: AX returned range=0 or nil, falling back");
    }

    auto listener = platform_.createScrollListener();
    std::weak_ptr<State> weak = state_;
    const bool listening = listener && listener->start([weak](const platform::ScrollEvent& event) {
      auto state = weak.lock();
      if (!state) return;
      double delta = event.pixelDeltaY;
      if (delta == 0) delta = event.lineDeltaY * kLineDeltaPoints;
      std::lock_guard guard(state->lock);
      // A downward scroll (negative delta) moves further into the content.
      state->cgEventAccumulatedY -= delta;
    });
    if (listening) {
      s.listener = std::move(listener);
      s.activeMethod = TrackMethod::cgEvent;
      s.cgEventAccumulatedY = 0;
      s.lastScrollY = 0;
      core::Log::system("[rollagram] ScrollTracker: CGEvent fallback (AX unavailable)");
    } else {
      core::Log::system("[rollagram] CGEvent tap creation failed — no Input Monitoring permission?");
      core::Log::system("[rollagram] ScrollTracker: no tracking method available");
      s.activeMethod = TrackMethod::unknown;
    }
  }
  if (stale) stale->stop();
}

std::pair<double, ScrollTracker::TrackMethod> ScrollTracker::currentScrollY() {
  State& s = *state_;
  std::lock_guard guard(s.lock);
  if (!s.isTracking) return {0, TrackMethod::unknown};
  const double now = scheduler_.now();
  double result = 0;
  switch (s.activeMethod) {
    case TrackMethod::ax:
      if (auto position = s.axPosition(platform_.accessibility())) s.lastScrollY = *position;
      result = s.lastScrollY;
      break;
    case TrackMethod::cgEvent:
      result = s.cgEventAccumulatedY;
      s.lastScrollY = result;
      break;
    case TrackMethod::unknown:
      result = 0;
      break;
  }
  const double elapsed = now - s.prevTimestamp;
  if (elapsed > kMinVelocityIntervalSeconds) s.scrollVelocity = (result - s.prevScrollY) / elapsed;
  s.prevScrollY = result;
  s.prevTimestamp = now;
  return {result, s.activeMethod};
}

void ScrollTracker::stopTracking() {
  std::unique_ptr<platform::ScrollListener> listener;
  {
    State& s = *state_;
    std::lock_guard guard(s.lock);
    s.isTracking = false;
    listener = std::move(s.listener);
    s.axCacheValid = false;
    core::Log::system(core::format("[rollagram] ScrollTracker stopped (was using %s)",
                                   stitch::trackMethodText(s.activeMethod).toUtf8().constData()));
  }
  // Outside the lock: stopping waits for the listener, whose events take the lock.
  if (listener) listener->stop();
}

double ScrollTracker::peekScrollY() const {
  std::lock_guard guard(state_->lock);
  return state_->activeMethod == TrackMethod::cgEvent ? state_->cgEventAccumulatedY : state_->lastScrollY;
}

ScrollTracker::TrackMethod ScrollTracker::activeMethod() const {
  std::lock_guard guard(state_->lock);
  return state_->activeMethod;
}

std::int32_t ScrollTracker::targetPid() const {
  std::lock_guard guard(state_->lock);
  return state_->targetPid;
}

bool ScrollTracker::isTracking() const {
  std::lock_guard guard(state_->lock);
  return state_->isTracking;
}

double ScrollTracker::lastScrollY() const {
  std::lock_guard guard(state_->lock);
  return state_->lastScrollY;
}

double ScrollTracker::scrollVelocity() const {
  std::lock_guard guard(state_->lock);
  return state_->scrollVelocity;
}

double ScrollTracker::cgEventAccumulatedY() const {
  std::lock_guard guard(state_->lock);
  return state_->cgEventAccumulatedY;
}

int ScrollTracker::viewportY() const {
  std::lock_guard guard(state_->lock);
  return state_->viewportY;
}

int ScrollTracker::viewportHeight() const {
  std::lock_guard guard(state_->lock);
  return state_->viewportHeight;
}

}  // namespace rollagram::capture
