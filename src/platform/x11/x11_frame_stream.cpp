#include "platform/x11/x11_frame_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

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

// Sleeps until `deadline` on the media clock; false when the stop pipe woke it.
bool sleepUntil(int stopFd, double deadline) {
  for (;;) {
    const double delay = deadline - core::mediaClockNow();
    if (delay <= 0) return true;
    pollfd fd{stopFd, POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(std::ceil(delay * 1000)));
    if (ready > 0) return false;
  }
}

// Waits until the server has sent something; false when the stop pipe woke it.
bool waitForEvents(Display* display, int stopFd) {
  if (XPending(display) > 0) return true;
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {stopFd, POLLIN, 0}};
  while (poll(fds, 2, -1) < 0) {
  }
  return fds[1].revents == 0;  // readable or broken: XPending finds out which
}

// A redraw is often several requests (a background, then the content in bands or tiles), and a
// grab at the first damage report can catch it half done: a picture that never was on the screen.
// The grab waits until the region has been quiet this long, but never longer than the cap, so
// continuous change is still delivered.
constexpr double kQuietBeforeGrabSeconds = 0.015;
constexpr double kMaxSettleSeconds = 0.08;

}  // namespace

struct X11FrameStream::Capture {
  std::unique_ptr<Connection> connection;
  QRect region;   // as asked for
  QRect visible;  // the part of it on the screen: what is grabbed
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
      changed = visible.intersects(QRect(rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height));
    }
    if (rectangles != nullptr) XFree(rectangles);
    return changed;
  }

  // XShm grab of the region into an owned image (black where the region leaves the screen);
  // null on failure.
  QImage grab() {
    Display* display = connection->display();
    ErrorTrap trap(display);
    const Bool ok = XShmGetImage(display, connection->root(), image, visible.x(), visible.y(), AllPlanes);
    if (trap.finish() != 0 || !ok) return {};
    QImage part = copyToImage(image, 0, 0, visible.width(), visible.height());
    if (part.isNull() || visible == region) return part;
    QImage whole(region.size(), QImage::Format_ARGB32_Premultiplied);
    if (whole.isNull()) return {};
    whole.fill(0xff000000u);
    const QPoint offset = visible.topLeft() - region.topLeft();
    for (int row = 0; row < part.height(); ++row) {
      std::memcpy(whole.scanLine(row + offset.y()) + static_cast<qsizetype>(offset.x()) * 4, part.constScanLine(row),
                  static_cast<size_t>(part.width()) * 4);
    }
    return whole;
  }
};

X11FrameStream::X11FrameStream(std::string displayName) : displayName_(std::move(displayName)) {}

X11FrameStream::~X11FrameStream() { stop(); }

bool X11FrameStream::isRunning() const { return worker_.isRunning(); }
std::optional<PlatformError> X11FrameStream::start(QRect region, int fps, FrameCallback onFrame,
                                                   ErrorCallback onError) {
  if (worker_.isStarted()) {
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
  capture->region = region;
  capture->visible = region.intersected(screenRect);
  if (capture->visible.isEmpty()) {
    return streamError(PlatformError::Kind::failed, -4, QStringLiteral("the region lies off the screen"));
  }
  const QRect& visible = capture->visible;

  capture->image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                   nullptr, &capture->segment, static_cast<unsigned int>(visible.width()),
                                   static_cast<unsigned int>(visible.height()));
  if (capture->image == nullptr) {
    return streamError(PlatformError::Kind::failed, -5, QStringLiteral("XShmCreateImage failed"));
  }
  // Private to this user, and removed as soon as both sides are attached, so it never outlives us.
  capture->segment.shmid =
      shmget(IPC_PRIVATE, static_cast<size_t>(capture->image->bytes_per_line) * visible.height(), IPC_CREAT | 0600);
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

  if (!worker_.start(&X11FrameStream::run, this, std::move(capture), 1.0 / fps)) {
    return streamError(PlatformError::Kind::failed, -11, QStringLiteral("pipe failed"));
  }
  return std::nullopt;
}

void X11FrameStream::stop() {
  worker_.stop();
  onFrame_ = nullptr;
  onError_ = nullptr;
}

bool X11FrameStream::settle(Capture& capture, int stopFd) {
  Display* display = capture.connection->display();
  const double start = core::mediaClockNow();
  double quietSince = start;
  for (;;) {
    // Read what arrived before deciding: when this thread was not scheduled for a while, the end
    // of the wait can pass with a damage report already queued, and the grab would catch the
    // redraw half done.
    const bool changed = capture.regionChanged();
    if (capture.connection->isLost()) return true;
    const double now = core::mediaClockNow();
    if (changed) quietSince = now;
    const double deadline = std::min(quietSince + kQuietBeforeGrabSeconds, start + kMaxSettleSeconds);
    if (now >= deadline) return true;
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int ready = poll(fds, 2, static_cast<int>(std::ceil((deadline - now) * 1000)));
    if (ready > 0 && fds[1].revents != 0) return false;
  }
}

void X11FrameStream::run(std::unique_ptr<Capture> capture, double intervalSeconds) {
  Connection& connection = *capture->connection;
  Display* display = connection.display();
  const int stopFd = worker_.stopFd();
  bool first = true;
  double earliest = core::mediaClockNow();  // the rate limit: no grab before this time
  while (sleepUntil(stopFd, earliest)) {
    if (!first && !waitForEvents(display, stopFd)) break;
    const bool changed = capture->regionChanged() || first;
    if (connection.isLost()) break;
    if (!changed) continue;  // damage elsewhere on the screen
    if (!first && !settle(*capture, stopFd)) break;
    if (connection.isLost()) break;

    const double time = core::mediaClockNow();
    QImage frame = capture->grab();
    if (connection.isLost()) break;
    earliest = time + intervalSeconds;
    if (frame.isNull()) continue;  // the screen changed under us (resize): no complete frame this time
    first = false;
    if (onFrame_) onFrame_(frame, time);
  }
  if (connection.isLost() && onError_) {
    onError_(streamError(PlatformError::Kind::connectionLost, -9, QStringLiteral("X display connection lost")));
  }
}

}  // namespace rollagram::platform::x11
