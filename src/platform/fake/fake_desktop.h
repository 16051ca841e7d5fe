#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "core/scheduler.h"
#include "platform/scroll_listener.h"
#include "platform/types.h"
#include "platform/window_system.h"

namespace rollagram::platform::fake {

// What a window shows and how it reacts. A window with `scrollable` set is a scrollable
// application: a fixed header band at the top and, below it, a viewport onto `content` that
// moves when wheel or key events reach the window.
struct ScrollableContent {
  QImage content;                    // the whole document; any format
  QImage header;                     // fixed band at the top of the window; null for none
  double pixelsPerWheelClick = 100;  // how far one wheel click moves the content
  int arrowStepPixels = 40;
  int pageOverlapPixels = 40;       // Page Down moves the viewport height minus this
  std::optional<int> bottomOffset;  // largest reachable offset; default: content height − viewport
  bool ignoresWheel = false;        // wheel events arrive but do not scroll (a non-scrollable app)
  bool ignoresKeys = false;
  // For this long after every wheel or key event that tries to scroll (also one that cannot move
  // any further), a shaded line along the bottom edge of the viewport, as some toolkits draw.
  double edgeShadingSeconds = 0;
};

struct WindowSpec {
  QRect bounds;  // top-left screen pixels
  std::int32_t pid = 0;
  QString identifier;
  QString ownerName;
  QString title;
  int layer = 0;
  bool isOnScreen = true;
  QColor fill = QColor(240, 240, 240);
  QImage picture;  // drawn at the window's top-left over `fill` (for windows that do not scroll)
  std::optional<ScrollableContent> scrollable;
};

// One input event that reached the fake injector, as posted.
struct InjectedEvent {
  enum class Kind { wheel, key };
  Kind kind = Kind::wheel;
  double time = 0;  // scheduler time when posted
  QPoint location;  // wheel only
  double deltaYPixels = 0;
  std::uint16_t keyCode = 0;
  bool isDown = false;
};

// The whole in-memory desktop: monitors, a pointer, windows front to back, focus, input
// routing, rendering, and the hooks tests use to make platform operations fail. Every method is
// thread-safe; nothing calls back into the caller while the desktop's lock is held.
class FakeDesktop {
 public:
  explicit FakeDesktop(core::Scheduler& scheduler);
  ~FakeDesktop();
  FakeDesktop(const FakeDesktop&) = delete;
  FakeDesktop& operator=(const FakeDesktop&) = delete;

  core::Scheduler& scheduler() { return scheduler_; }

  // --- monitors and pointer
  // Default: one 1920×1080 primary monitor at the origin.
  void setDisplays(std::vector<DisplayInfo> displays);
  std::vector<DisplayInfo> displays() const;
  // The bounding box of the monitors from the origin, unless set explicitly.
  void setScreenSize(std::optional<QSize> size);
  QSize screenSize() const;
  void setScaleFactor(double scale);
  double scaleFactor() const;
  void setPointer(QPoint location);   // the user moving the mouse
  void warpPointer(QPoint location);  // the program moving it (counted)
  QPoint pointer() const;
  int warpCount() const;

  // --- windows (the newest window is in front and has keyboard focus)
  WindowId addWindow(const WindowSpec& spec);
  void removeWindow(WindowId id);
  void raiseWindow(WindowId id);
  void setWindowOnScreen(WindowId id, bool onScreen);
  void setFocusedWindow(std::optional<WindowId> id);
  std::optional<WindowId> focusedWindow() const;
  std::vector<WindowInfo> windows(bool onScreenOnly) const;  // front to back
  void setProcessIdentifier(std::int32_t pid, std::optional<QString> identifier);
  std::optional<QString> identifierOfProcess(std::int32_t pid) const;

  // --- scrollable applications
  int scrollOffset(WindowId id) const;  // content row at the top of the viewport
  void setScrollOffset(WindowId id, int offset);
  int bottomOffset(WindowId id) const;
  int viewportHeight(WindowId id) const;  // window height minus the header band
  // Changes how far one wheel click moves the content, mid-capture if a test likes.
  void setPixelsPerWheelClick(WindowId id, double pixels);
  void setIgnoresWheel(WindowId id, bool ignores);

  // --- rendering
  QColor background() const { return QColor(32, 36, 40); }
  // The screen as it looks now; the part of `region` outside the screen is black.
  QImage renderRegion(QRect region) const;
  // The window's own contents (even where other windows cover it); null when unknown.
  QImage renderWindow(WindowId id) const;

  // --- input
  // The injector's entry points (see platform::InputInjector).
  bool postWheel(QPoint location, double deltaYPixels);
  bool postKey(std::uint16_t macKeyCode, bool isDown);
  // Modifier keys the user holds (a test sets them; releaseModifiers lets go of them).
  void setModifiersHeld(bool held);
  bool modifiersHeld() const;
  void releaseModifiers();
  int modifierReleases() const;
  // The user turning the wheel at `location`: reaches the window there and every listener,
  // and is not recorded as injected.
  void userWheel(QPoint location, double deltaYPixels);
  // A raw event for listeners only (for example a smooth-scroll event with only a line delta).
  void emitScrollEvent(const ScrollEvent& event);
  std::vector<InjectedEvent> injectedEvents() const;
  void clearInjectedEvents();
  // Makes the wheel post with this index (0-based, counted since construction) fail.
  void failWheelPosts(std::set<int> indexes);
  void setUnmappableKeys(std::set<std::uint16_t> codes);
  void setInjectionAvailable(bool available);
  bool injectionAvailable() const;

  // --- listeners (used by FakeScrollListener)
  using ListenerSink = std::function<void(const ScrollEvent&)>;
  int addListener(ListenerSink sink);
  void removeListener(int token);
  int listenerCount() const;
  void setInputMonitoringAvailable(bool available);
  bool inputMonitoringAvailable() const;

  // --- capture switches
  void setScreenCapturePermitted(bool permitted);
  bool screenCapturePermitted() const;
  void setGrabberAvailable(bool available);  // false: grabs fail as "unavailable"
  bool grabberAvailable() const;
  int grabCount() const;
  void countGrab();

  // --- streams (used by FakeFrameStream)
  void setNextStreamStartError(std::optional<PlatformError> error);
  std::optional<PlatformError> takeStreamStartError();
  // While paused, running streams render nothing (no complete and no idle frames).
  void setStreamsPaused(bool paused);
  bool streamsPaused() const;
  struct StreamRecord {
    QRect region;
    int fps = 0;
    int completeFrames = 0;  // delivered
    int idleFrames = 0;      // rendered, unchanged, dropped
    bool running = false;
    std::function<void(const PlatformError&)> fail;  // makes the stream stop with an error
    std::function<void()> tick;                      // renders and delivers one frame now
  };
  int registerStream(QRect region, int fps, std::function<void(const PlatformError&)> fail, std::function<void()> tick);
  void updateStream(int token, bool complete);
  void endStream(int token);
  std::vector<StreamRecord> streams() const;  // every stream started, in start order
  // Stops every running stream with `error`, as a lost connection would.
  void failRunningStreams(const PlatformError& error);
  // Runs one tick of every running stream on the calling thread, outside the scheduler, as a
  // stream thread would between two turns of the main queue.
  void tickStreams();

 private:
  struct Window {
    WindowInfo info;
    QColor fill;
    QImage picture;
    std::optional<ScrollableContent> scrollable;
    int offset = 0;
    double lastScrollAttempt = -1e9;  // scheduler time
  };

  Window* findLocked(WindowId id);
  const Window* findLocked(WindowId id) const;
  Window* windowAtLocked(QPoint location);
  int bottomLocked(const Window& window) const;
  int viewportLocked(const Window& window) const;
  void drawWindowLocked(QImage& target, const Window& window, QPoint origin) const;
  void scrollLocked(Window& window, int deltaPixels);
  void wheelLocked(QPoint location, double deltaYPixels, std::vector<ScrollEvent>& events);
  void deliver(const std::vector<ScrollEvent>& events);

  core::Scheduler& scheduler_;
  mutable std::recursive_mutex mutex_;
  std::vector<DisplayInfo> displays_;
  std::optional<QSize> screenSize_;
  double scale_ = 1.0;
  QPoint pointer_;
  int warpCount_ = 0;
  std::vector<Window> windows_;  // front to back
  WindowId nextWindowId_ = 0x400001;
  std::optional<WindowId> focus_;
  std::map<std::int32_t, std::optional<QString>> processIdentifiers_;

  std::vector<InjectedEvent> injected_;
  int wheelPostCount_ = 0;
  std::set<int> failingWheelPosts_;
  std::set<std::uint16_t> unmappableKeys_;
  bool injectionAvailable_ = true;

  std::map<int, ListenerSink> listeners_;
  int nextListenerToken_ = 1;
  bool inputMonitoringAvailable_ = true;

  bool screenCapturePermitted_ = true;
  bool grabberAvailable_ = true;
  int grabCount_ = 0;
  bool modifiersHeld_ = false;
  int modifierReleases_ = 0;

  std::optional<PlatformError> nextStreamStartError_;
  bool streamsPaused_ = false;
  std::vector<StreamRecord> streams_;
};

}  // namespace rollagram::platform::fake
