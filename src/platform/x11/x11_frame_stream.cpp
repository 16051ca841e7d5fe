#include "platform/x11/x11_frame_stream.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>

#include "core/media_clock.h"
#include "platform/x11/connection.h"
#include "platform/x11/image_conversion.h"

// X11 headers last: their macros clash with Qt names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

namespace rollagram::platform::x11 {

namespace {

PlatformError streamError(PlatformError::Kind kind, int code, const QString& message) {
  return PlatformError{kind, QStringLiteral("X11FrameStream"), code, message};
}

}  // namespace

struct X11FrameStream::Capture {
  std::unique_ptr<Connection> connection;
  QRect region;
  XShmSegmentInfo segment{};
  XImage* image = nullptr;
  bool attached = false;
  Damage damage = 0;
  XserverRegion parts = 0;

  ~Capture() {
    Display* display = connection ? connection->display() : nullptr;
    if (display != nullptr && !connection->isLost()) {
      ErrorTrap trap(display);
      if (parts != 0) XFixesDestroyRegion(display, parts);
      if (damage != 0) XDamageDestroy(display, damage);
      if (attached) XShmDetach(display, &segment);
      trap.finish();
    }
    if (image != nullptr) {
      image->data = nullptr;  // the segment is not Xlib's to free
      XDestroyImage(image);
    }
    if (segment.shmaddr != nullptr && segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment.shmaddr);
    // A broken connection is closed too: Xlib only frees its memory then.
  }

  // Collects XDamage reports; true when any damaged area meets the region.
  bool regionChanged() {
    Display* display = connection->display();
    bool reported = false;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == connection->damageEventBase() + XDamageNotify) reported = true;
    }
    if (!reported) return false;
    // Take the damage (and re-arm the report) before grabbing, so what changes during the grab
    // shows up next time.
    XDamageSubtract(display, damage, None, parts);
    int count = 0;
    XRectangle bounds{};
    XRectangle* rectangles = XFixesFetchRegionAndBounds(display, parts, &count, &bounds);
    bool changed = false;
    for (int i = 0; rectangles != nullptr && i < count && !changed; ++i) {
      changed = region.intersects(QRect(rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height));
    }
    if (rectangles != nullptr) XFree(rectangles);
    return changed;
  }

  // XShm grab of the region into an owned image; null on failure.
  QImage grab() {
    Display* display = connection->display();
    ErrorTrap trap(display);
    const Bool ok = XShmGetImage(display, connection->root(), image, region.x(), region.y(), AllPlanes);
    if (trap.finish() != 0 || !ok) return {};
    return copyToImage(image, 0, 0, region.width(), region.height());
  }
};

X11FrameStream::X11FrameStream(std::string displayName) : displayName_(std::move(displayName)) {}

X11FrameStream::~X11FrameStream() { stop(); }

bool X11FrameStream::isRunning() const {
  std::lock_guard lock(mutex_);
  return thread_.joinable() && !stopRequested_;
}

std::optional<PlatformError> X11FrameStream::start(QRect region, int fps, FrameCallback onFrame,
                                                   ErrorCallback onError) {
  if (thread_.joinable()) {
    return streamError(PlatformError::Kind::failed, -10, QStringLiteral("the stream is already running"));
  }
  onFrame_ = std::move(onFrame);
  onError_ = std::move(onError);
  if (region.isEmpty() || fps <= 0) {
    return streamError(PlatformError::Kind::failed, -2, QStringLiteral("empty region or frame rate"));
  }

  auto capture = std::make_unique<Capture>();
  std::string reason;
  capture->connection = Connection::open(displayName_, &reason);
  if (!capture->connection) return streamError(PlatformError::Kind::noDisplay, -1, QString::fromStdString(reason));
  Connection& connection = *capture->connection;
  Display* display = connection.display();
  if (!connection.hasShm() || !connection.hasDamage()) {
    return streamError(PlatformError::Kind::unavailable, -3,
                       QStringLiteral("the X server lacks the MIT-SHM or DAMAGE extension"));
  }
  const int screen = DefaultScreen(display);
  const QRect screenRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen));
  if (!screenRect.contains(region)) {
    return streamError(PlatformError::Kind::failed, -4, QStringLiteral("the region does not lie on the screen"));
  }
  capture->region = region;

  capture->image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                   nullptr, &capture->segment, static_cast<unsigned int>(region.width()),
                                   static_cast<unsigned int>(region.height()));
  if (capture->image == nullptr) {
    return streamError(PlatformError::Kind::failed, -5, QStringLiteral("XShmCreateImage failed"));
  }
  // Private to this user, and removed as soon as both sides are attached, so it never outlives us.
  capture->segment.shmid =
      shmget(IPC_PRIVATE, static_cast<size_t>(capture->image->bytes_per_line) * region.height(), IPC_CREAT | 0600);
  if (capture->segment.shmid < 0) {
    return streamError(PlatformError::Kind::failed, -6, QStringLiteral("shmget failed"));
  }
  capture->segment.shmaddr = static_cast<char*>(shmat(capture->segment.shmid, nullptr, 0));
  if (capture->segment.shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(capture->segment.shmid, IPC_RMID, nullptr);
    return streamError(PlatformError::Kind::failed, -7, QStringLiteral("shmat failed"));
  }
  capture->image->data = capture->segment.shmaddr;
  capture->segment.readOnly = False;
  {
    ErrorTrap trap(display);
    XShmAttach(display, &capture->segment);
    capture->attached = trap.finish() == 0;
  }
  shmctl(capture->segment.shmid, IPC_RMID, nullptr);
  if (!capture->attached) {
    return streamError(PlatformError::Kind::unavailable, -8,
                       QStringLiteral("the X server cannot attach shared memory (remote display?)"));
  }
  capture->damage = XDamageCreate(display, connection.root(), XDamageReportNonEmpty);
  capture->parts = XFixesCreateRegion(display, nullptr, 0);
  XSync(display, False);
  if (connection.isLost()) {
    return streamError(PlatformError::Kind::connectionLost, -9, QStringLiteral("X display connection lost"));
  }

  {
    std::lock_guard lock(mutex_);
    stopRequested_ = false;
  }
  thread_ = std::thread(&X11FrameStream::run, this, std::move(capture), 1.0 / fps);
  return std::nullopt;
}

void X11FrameStream::stop() {
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  onFrame_ = nullptr;
  onError_ = nullptr;
}

bool X11FrameStream::waitUntil(double mediaTime) {
  std::unique_lock lock(mutex_);
  const double delay = mediaTime - core::mediaClockNow();
  if (delay > 0) {
    wake_.wait_for(lock, std::chrono::duration<double>(delay), [this] { return stopRequested_; });
  }
  return !stopRequested_;
}

void X11FrameStream::run(std::unique_ptr<Capture> capture, double intervalSeconds) {
  Connection& connection = *capture->connection;
  bool first = true;
  double next = core::mediaClockNow();
  while (waitUntil(next)) {
    next += intervalSeconds;
    const double now = core::mediaClockNow();
    if (next < now) next = now + intervalSeconds;  // fell behind: keep the rate, skip the backlog

    const bool changed = capture->regionChanged() || first;
    if (connection.isLost()) break;
    if (!changed) continue;
    const double time = core::mediaClockNow();
    QImage frame = capture->grab();
    if (connection.isLost()) break;
    if (frame.isNull()) continue;  // the screen changed under us (resize): no complete frame this time
    first = false;
    if (onFrame_) onFrame_(frame, time);
  }
  if (connection.isLost() && onError_) {
    onError_(streamError(PlatformError::Kind::connectionLost, -9, QStringLiteral("X display connection lost")));
  }
}

}  // namespace rollagram::platform::x11
