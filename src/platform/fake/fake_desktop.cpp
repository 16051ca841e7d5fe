#include "platform/fake/fake_desktop.h"

#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>

#include "platform/input_injector.h"

namespace rollagram::platform::fake {

FakeDesktop::FakeDesktop(core::Scheduler& scheduler) : scheduler_(scheduler) {
  displays_.push_back(DisplayInfo{1, QStringLiteral("FAKE-1"), QRect(0, 0, 1920, 1080), true});
}

FakeDesktop::~FakeDesktop() = default;

// --- monitors and pointer

void FakeDesktop::setDisplays(std::vector<DisplayInfo> displays) {
  std::lock_guard lock(mutex_);
  displays_ = std::move(displays);
}

std::vector<DisplayInfo> FakeDesktop::displays() const {
  std::lock_guard lock(mutex_);
  return displays_;
}

void FakeDesktop::setScreenSize(std::optional<QSize> size) {
  std::lock_guard lock(mutex_);
  screenSize_ = size;
}

QSize FakeDesktop::screenSize() const {
  std::lock_guard lock(mutex_);
  if (screenSize_) return *screenSize_;
  int right = 0;
  int bottom = 0;
  for (const auto& display : displays_) {
    right = std::max(right, display.frame.x() + display.frame.width());
    bottom = std::max(bottom, display.frame.y() + display.frame.height());
  }
  return QSize(right, bottom);
}

void FakeDesktop::setScaleFactor(double scale) {
  std::lock_guard lock(mutex_);
  scale_ = scale;
}

double FakeDesktop::scaleFactor() const {
  std::lock_guard lock(mutex_);
  return scale_;
}

void FakeDesktop::setPointer(QPoint location) {
  std::lock_guard lock(mutex_);
  pointer_ = location;
}

void FakeDesktop::warpPointer(QPoint location) {
  std::lock_guard lock(mutex_);
  pointer_ = location;
  ++warpCount_;
}

QPoint FakeDesktop::pointer() const {
  std::lock_guard lock(mutex_);
  return pointer_;
}

int FakeDesktop::warpCount() const {
  std::lock_guard lock(mutex_);
  return warpCount_;
}

// --- windows

WindowId FakeDesktop::addWindow(const WindowSpec& spec) {
  std::lock_guard lock(mutex_);
  Window window;
  window.info.id = nextWindowId_++;
  window.info.bounds = spec.bounds;
  window.info.pid = spec.pid;
  window.info.identifier = spec.identifier;
  window.info.ownerName = spec.ownerName;
  window.info.title = spec.title;
  window.info.layer = spec.layer;
  window.info.isOnScreen = spec.isOnScreen;
  window.fill = spec.fill;
  window.picture = spec.picture;
  window.scrollable = spec.scrollable;
  if (window.scrollable && !window.scrollable->content.isNull()) {
    window.scrollable->content = window.scrollable->content.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  const WindowId id = window.info.id;
  windows_.insert(windows_.begin(), std::move(window));
  focus_ = id;
  return id;
}

void FakeDesktop::removeWindow(WindowId id) {
  std::lock_guard lock(mutex_);
  std::erase_if(windows_, [id](const Window& w) { return w.info.id == id; });
  if (focus_ == id) focus_.reset();
}

void FakeDesktop::raiseWindow(WindowId id) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(windows_.begin(), windows_.end(), [id](const Window& w) { return w.info.id == id; });
  if (it == windows_.end()) return;
  std::rotate(windows_.begin(), it, it + 1);
}

void FakeDesktop::setWindowOnScreen(WindowId id, bool onScreen) {
  std::lock_guard lock(mutex_);
  if (Window* window = findLocked(id)) window->info.isOnScreen = onScreen;
}

void FakeDesktop::setFocusedWindow(std::optional<WindowId> id) {
  std::lock_guard lock(mutex_);
  focus_ = id;
}

std::optional<WindowId> FakeDesktop::focusedWindow() const {
  std::lock_guard lock(mutex_);
  return focus_;
}

std::vector<WindowInfo> FakeDesktop::windows(bool onScreenOnly) const {
  std::lock_guard lock(mutex_);
  std::vector<WindowInfo> result;
  for (const auto& window : windows_) {
    if (onScreenOnly && !window.info.isOnScreen) continue;
    result.push_back(window.info);
  }
  return result;
}

void FakeDesktop::setProcessIdentifier(std::int32_t pid, std::optional<QString> identifier) {
  std::lock_guard lock(mutex_);
  processIdentifiers_[pid] = std::move(identifier);
}

std::optional<QString> FakeDesktop::identifierOfProcess(std::int32_t pid) const {
  std::lock_guard lock(mutex_);
  if (auto it = processIdentifiers_.find(pid); it != processIdentifiers_.end()) return it->second;
  for (const auto& window : windows_) {
    if (window.info.pid == pid && !window.info.identifier.isEmpty()) return window.info.identifier;
  }
  return std::nullopt;
}

FakeDesktop::Window* FakeDesktop::findLocked(WindowId id) {
  for (auto& window : windows_) {
    if (window.info.id == id) return &window;
  }
  return nullptr;
}

const FakeDesktop::Window* FakeDesktop::findLocked(WindowId id) const {
  for (const auto& window : windows_) {
    if (window.info.id == id) return &window;
  }
  return nullptr;
}

FakeDesktop::Window* FakeDesktop::windowAtLocked(QPoint location) {
  for (auto& window : windows_) {
    if (window.info.isOnScreen && window.info.bounds.contains(location)) return &window;
  }
  return nullptr;
}

// --- scrollable applications

int FakeDesktop::viewportLocked(const Window& window) const {
  const int header = window.scrollable && !window.scrollable->header.isNull() ? window.scrollable->header.height() : 0;
  return std::max(0, window.info.bounds.height() - header);
}

int FakeDesktop::bottomLocked(const Window& window) const {
  if (!window.scrollable) return 0;
  if (window.scrollable->bottomOffset) return std::max(0, *window.scrollable->bottomOffset);
  return std::max(0, window.scrollable->content.height() - viewportLocked(window));
}

int FakeDesktop::scrollOffset(WindowId id) const {
  std::lock_guard lock(mutex_);
  const Window* window = findLocked(id);
  return window ? window->offset : 0;
}

void FakeDesktop::setScrollOffset(WindowId id, int offset) {
  std::lock_guard lock(mutex_);
  if (Window* window = findLocked(id)) window->offset = std::clamp(offset, 0, bottomLocked(*window));
}

int FakeDesktop::bottomOffset(WindowId id) const {
  std::lock_guard lock(mutex_);
  const Window* window = findLocked(id);
  return window ? bottomLocked(*window) : 0;
}

int FakeDesktop::viewportHeight(WindowId id) const {
  std::lock_guard lock(mutex_);
  const Window* window = findLocked(id);
  return window ? viewportLocked(*window) : 0;
}

void FakeDesktop::setPixelsPerWheelClick(WindowId id, double pixels) {
  std::lock_guard lock(mutex_);
  if (Window* window = findLocked(id); window && window->scrollable) window->scrollable->pixelsPerWheelClick = pixels;
}

void FakeDesktop::setIgnoresWheel(WindowId id, bool ignores) {
  std::lock_guard lock(mutex_);
  if (Window* window = findLocked(id); window && window->scrollable) window->scrollable->ignoresWheel = ignores;
}

void FakeDesktop::scrollLocked(Window& window, int deltaPixels) {
  window.lastScrollAttempt = scheduler_.now();
  window.offset = std::clamp(window.offset + deltaPixels, 0, bottomLocked(window));
}

// --- rendering

void FakeDesktop::drawWindowLocked(QImage& target, const Window& window, QPoint origin) const {
  QPainter painter(&target);
  const QRect area(origin, window.info.bounds.size());
  painter.setClipRect(area);
  painter.fillRect(area, window.fill);
  if (!window.picture.isNull()) painter.drawImage(origin, window.picture);
  if (window.scrollable) {
    const auto& content = *window.scrollable;
    int header = 0;
    if (!content.header.isNull()) {
      header = content.header.height();
      painter.drawImage(origin, content.header);
    }
    const int visible = viewportLocked(window);
    if (!content.content.isNull() && visible > 0) {
      const QRect source(0, window.offset, std::min(area.width(), content.content.width()), visible);
      painter.drawImage(QPoint(origin.x(), origin.y() + header), content.content, source);
      if (scheduler_.now() - window.lastScrollAttempt < content.edgeShadingSeconds)
        painter.fillRect(QRect(origin.x(), origin.y() + header + visible - 3, area.width(), 3), QColor(0, 0, 0, 60));
    }
  }
}

QImage FakeDesktop::renderRegion(QRect region) const {
  std::lock_guard lock(mutex_);
  QImage image(region.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  if (image.isNull()) return image;
  const QSize screen = screenSize();
  {
    QPainter painter(&image);
    painter.fillRect(QRect(-region.topLeft(), screen), background());
  }
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    if (!it->info.isOnScreen) continue;
    if (!it->info.bounds.intersects(region)) continue;
    drawWindowLocked(image, *it, it->info.bounds.topLeft() - region.topLeft());
  }
  // Windows do not draw beyond the screen's edge.
  QPainter painter(&image);
  const QRect onScreen = QRect(QPoint(0, 0), screen).translated(-region.topLeft());
  QRegion outside = QRegion(image.rect()).subtracted(QRegion(onScreen));
  for (const QRect& rect : outside) painter.fillRect(rect, Qt::black);
  return image;
}

QImage FakeDesktop::renderWindow(WindowId id) const {
  std::lock_guard lock(mutex_);
  const Window* window = findLocked(id);
  if (!window || window->info.bounds.isEmpty()) return {};
  QImage image(window->info.bounds.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  drawWindowLocked(image, *window, QPoint(0, 0));
  return image;
}

// --- input

void FakeDesktop::wheelLocked(QPoint location, double deltaYPixels, std::vector<ScrollEvent>& events) {
  const int clicks = std::max(1, static_cast<int>(std::lround(std::fabs(deltaYPixels) / kPixelsPerWheelClick)));
  const double sign = deltaYPixels < 0 ? -1.0 : 1.0;
  Window* window = windowAtLocked(location);
  for (int i = 0; i < clicks; ++i) {
    if (window && window->scrollable && !window->scrollable->ignoresWheel) {
      // A downward click (negative delta) moves the content up: the offset grows.
      scrollLocked(*window, static_cast<int>(std::lround(-sign * window->scrollable->pixelsPerWheelClick)));
    }
    events.push_back(ScrollEvent{sign * kPixelsPerWheelClick, sign});
  }
}

void FakeDesktop::deliver(const std::vector<ScrollEvent>& events) {
  std::vector<ListenerSink> sinks;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [token, sink] : listeners_) sinks.push_back(sink);
  }
  for (const auto& event : events) {
    for (const auto& sink : sinks) sink(event);
  }
}

bool FakeDesktop::postWheel(QPoint location, double deltaYPixels) {
  std::vector<ScrollEvent> events;
  {
    std::lock_guard lock(mutex_);
    const int index = wheelPostCount_++;
    if (!injectionAvailable_ || failingWheelPosts_.count(index) > 0) return false;
    injected_.push_back(InjectedEvent{InjectedEvent::Kind::wheel, scheduler_.now(), location, deltaYPixels, 0, false});
    pointer_ = location;
    wheelLocked(location, deltaYPixels, events);
  }
  deliver(events);
  return true;
}

void FakeDesktop::setModifiersHeld(bool held) {
  std::lock_guard lock(mutex_);
  modifiersHeld_ = held;
}

bool FakeDesktop::modifiersHeld() const {
  std::lock_guard lock(mutex_);
  return modifiersHeld_;
}

void FakeDesktop::releaseModifiers() {
  std::lock_guard lock(mutex_);
  if (modifiersHeld_) ++modifierReleases_;
  modifiersHeld_ = false;
}

int FakeDesktop::modifierReleases() const {
  std::lock_guard lock(mutex_);
  return modifierReleases_;
}

bool FakeDesktop::postKey(std::uint16_t macKeyCode, bool isDown) {
  std::lock_guard lock(mutex_);
  if (!injectionAvailable_ || unmappableKeys_.count(macKeyCode) > 0) return false;
  injected_.push_back(InjectedEvent{InjectedEvent::Kind::key, scheduler_.now(), QPoint(), 0, macKeyCode, isDown});
  if (!isDown || !focus_) return true;
  Window* window = findLocked(*focus_);
  if (!window || !window->scrollable || window->scrollable->ignoresKeys) return true;
  const int page = std::max(1, viewportLocked(*window) - window->scrollable->pageOverlapPixels);
  switch (macKeyCode) {
    case keycode::kPageDown:
    case keycode::kSpace:
      scrollLocked(*window, page);
      break;
    case keycode::kPageUp:
      scrollLocked(*window, -page);
      break;
    case keycode::kDownArrow:
      scrollLocked(*window, window->scrollable->arrowStepPixels);
      break;
    case keycode::kUpArrow:
      scrollLocked(*window, -window->scrollable->arrowStepPixels);
      break;
    case keycode::kHome:
      window->offset = 0;
      break;
    case keycode::kEnd:
      window->offset = bottomLocked(*window);
      break;
    default:
      break;
  }
  return true;
}

void FakeDesktop::userWheel(QPoint location, double deltaYPixels) {
  std::vector<ScrollEvent> events;
  {
    std::lock_guard lock(mutex_);
    wheelLocked(location, deltaYPixels, events);
  }
  deliver(events);
}

void FakeDesktop::emitScrollEvent(const ScrollEvent& event) { deliver({event}); }

std::vector<InjectedEvent> FakeDesktop::injectedEvents() const {
  std::lock_guard lock(mutex_);
  return injected_;
}

void FakeDesktop::clearInjectedEvents() {
  std::lock_guard lock(mutex_);
  injected_.clear();
}

void FakeDesktop::failWheelPosts(std::set<int> indexes) {
  std::lock_guard lock(mutex_);
  failingWheelPosts_ = std::move(indexes);
}

void FakeDesktop::setUnmappableKeys(std::set<std::uint16_t> codes) {
  std::lock_guard lock(mutex_);
  unmappableKeys_ = std::move(codes);
}

void FakeDesktop::setInjectionAvailable(bool available) {
  std::lock_guard lock(mutex_);
  injectionAvailable_ = available;
}

bool FakeDesktop::injectionAvailable() const {
  std::lock_guard lock(mutex_);
  return injectionAvailable_;
}

// --- listeners

int FakeDesktop::addListener(ListenerSink sink) {
  std::lock_guard lock(mutex_);
  const int token = nextListenerToken_++;
  listeners_.emplace(token, std::move(sink));
  return token;
}

void FakeDesktop::removeListener(int token) {
  std::lock_guard lock(mutex_);
  listeners_.erase(token);
}

int FakeDesktop::listenerCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(listeners_.size());
}

void FakeDesktop::setInputMonitoringAvailable(bool available) {
  std::lock_guard lock(mutex_);
  inputMonitoringAvailable_ = available;
}

bool FakeDesktop::inputMonitoringAvailable() const {
  std::lock_guard lock(mutex_);
  return inputMonitoringAvailable_;
}

// --- capture switches

void FakeDesktop::setScreenCapturePermitted(bool permitted) {
  std::lock_guard lock(mutex_);
  screenCapturePermitted_ = permitted;
}

bool FakeDesktop::screenCapturePermitted() const {
  std::lock_guard lock(mutex_);
  return screenCapturePermitted_;
}

void FakeDesktop::setGrabberAvailable(bool available) {
  std::lock_guard lock(mutex_);
  grabberAvailable_ = available;
}

bool FakeDesktop::grabberAvailable() const {
  std::lock_guard lock(mutex_);
  return grabberAvailable_;
}

int FakeDesktop::grabCount() const {
  std::lock_guard lock(mutex_);
  return grabCount_;
}

void FakeDesktop::countGrab() {
  std::lock_guard lock(mutex_);
  ++grabCount_;
}

// --- streams

void FakeDesktop::setNextStreamStartError(std::optional<PlatformError> error) {
  std::lock_guard lock(mutex_);
  nextStreamStartError_ = std::move(error);
}

std::optional<PlatformError> FakeDesktop::takeStreamStartError() {
  std::lock_guard lock(mutex_);
  auto error = std::move(nextStreamStartError_);
  nextStreamStartError_.reset();
  return error;
}

void FakeDesktop::setStreamsPaused(bool paused) {
  std::lock_guard lock(mutex_);
  streamsPaused_ = paused;
}

bool FakeDesktop::streamsPaused() const {
  std::lock_guard lock(mutex_);
  return streamsPaused_;
}

int FakeDesktop::registerStream(QRect region, int fps, std::function<void(const PlatformError&)> fail,
                                std::function<void()> tick) {
  std::lock_guard lock(mutex_);
  streams_.push_back(StreamRecord{region, fps, 0, 0, true, std::move(fail), std::move(tick)});
  return static_cast<int>(streams_.size()) - 1;
}

void FakeDesktop::updateStream(int token, bool complete) {
  std::lock_guard lock(mutex_);
  if (token < 0 || token >= static_cast<int>(streams_.size())) return;
  if (complete) {
    ++streams_[token].completeFrames;
  } else {
    ++streams_[token].idleFrames;
  }
}

void FakeDesktop::endStream(int token) {
  std::lock_guard lock(mutex_);
  if (token < 0 || token >= static_cast<int>(streams_.size())) return;
  streams_[token].running = false;
  streams_[token].fail = nullptr;
  streams_[token].tick = nullptr;
}

std::vector<FakeDesktop::StreamRecord> FakeDesktop::streams() const {
  std::lock_guard lock(mutex_);
  return streams_;
}

void FakeDesktop::failRunningStreams(const PlatformError& error) {
  std::vector<std::function<void(const PlatformError&)>> fails;
  {
    std::lock_guard lock(mutex_);
    for (auto& stream : streams_) {
      if (stream.running && stream.fail) fails.push_back(stream.fail);
    }
  }
  for (const auto& fail : fails) fail(error);
}

}  // namespace rollagram::platform::fake

namespace rollagram::platform::fake {

void FakeDesktop::tickStreams() {
  std::vector<std::function<void()>> ticks;
  {
    std::lock_guard lock(mutex_);
    for (auto& stream : streams_) {
      if (stream.running && stream.tick) ticks.push_back(stream.tick);
    }
  }
  for (const auto& tick : ticks) tick();
}

}  // namespace rollagram::platform::fake
