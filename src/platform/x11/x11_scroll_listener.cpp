#include "platform/x11/x11_scroll_listener.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <map>

#include "platform/input_injector.h"
#include "platform/x11/connection.h"

// X11 headers last: their macros clash with Qt names.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace rollagram::platform::x11 {

// One run's delivery state. The callback never changes after start, and deliveries already
// queued on the main queue see `active` false once stop() ran.
struct X11ScrollListener::Shared {
  explicit Shared(Callback callback) : callback(std::move(callback)) {}
  const Callback callback;
  std::atomic<bool> active{true};
};

struct X11ScrollListener::Session {
  struct Axis {
    int number = -1;
    double increment = 1;
  };

  std::unique_ptr<Connection> connection;
  int stopPipe[2] = {-1, -1};
  std::map<int, Axis> verticalAxes;  // by source device id

  ~Session() {
    for (int fd : stopPipe) {
      if (fd >= 0) close(fd);
    }
  }

  void readAxes() {
    verticalAxes.clear();
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(connection->display(), XIAllDevices, &count);
    for (int i = 0; devices != nullptr && i < count; ++i) {
      for (int c = 0; c < devices[i].num_classes; ++c) {
        if (devices[i].classes[c]->type != XIScrollClass) continue;
        const auto* scroll = reinterpret_cast<const XIScrollClassInfo*>(devices[i].classes[c]);
        if (scroll->scroll_type != XIScrollTypeVertical) continue;
        verticalAxes[devices[i].deviceid] = Axis{scroll->number, scroll->increment != 0 ? scroll->increment : 1.0};
      }
    }
    if (devices != nullptr) XIFreeDeviceInfo(devices);
  }
};

X11ScrollListener::X11ScrollListener(std::string displayName, core::Scheduler& scheduler)
    : displayName_(std::move(displayName)), scheduler_(scheduler) {}

X11ScrollListener::~X11ScrollListener() { stop(); }

bool X11ScrollListener::isRunning() const { return thread_.joinable(); }

bool X11ScrollListener::start(Callback callback) {
  if (thread_.joinable()) return false;
  auto session = std::make_unique<Session>();
  std::string reason;
  session->connection = Connection::open(displayName_, &reason);
  if (!session->connection || !session->connection->hasXInput2()) return false;
  if (pipe2(session->stopPipe, O_CLOEXEC) != 0) return false;

  Display* display = session->connection->display();
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawButtonPress);
  XISetMask(bits, XI_RawMotion);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  unsigned char changeBits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(changeBits, XI_HierarchyChanged);
  XISetMask(changeBits, XI_DeviceChanged);
  XIEventMask changeMask{XIAllDevices, static_cast<int>(sizeof changeBits), changeBits};
  {
    ErrorTrap trap(display);
    XISelectEvents(display, session->connection->root(), &mask, 1);
    XISelectEvents(display, session->connection->root(), &changeMask, 1);
    if (trap.finish() != 0) return false;
  }
  session->readAxes();

  shared_ = std::make_shared<Shared>(std::move(callback));
  session_ = std::move(session);
  thread_ = std::thread(&X11ScrollListener::run, this, session_.get(), shared_);
  return true;
}

void X11ScrollListener::stop() {
  if (shared_) shared_->active.store(false);
  shared_.reset();
  if (thread_.joinable()) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(session_->stopPipe[1], &byte, 1);
    thread_.join();
  }
  session_.reset();
}

void X11ScrollListener::run(Session* session, std::shared_ptr<Shared> shared) {
  Connection& connection = *session->connection;
  Display* display = connection.display();
  const int opcode = connection.xiOpcode();

  auto deliver = [this, &shared](double clicks) {
    const ScrollEvent event{clicks * kPixelsPerWheelClick, clicks};
    scheduler_.post([shared, event] {
      if (shared->active.load() && shared->callback) shared->callback(event);
    });
  };

  while (!connection.isLost()) {
    if (XPending(display) == 0) {
      pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {session->stopPipe[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents != 0) break;
      if ((fds[0].revents & (POLLERR | POLLHUP)) != 0 && (fds[0].revents & POLLIN) == 0) break;
      if (XPending(display) == 0) continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != opcode || !XGetEventData(display, cookie)) continue;

    if (cookie->evtype == XI_HierarchyChanged || cookie->evtype == XI_DeviceChanged) {
      session->readAxes();
    } else if (cookie->evtype == XI_RawButtonPress) {
      const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
      // Presses the server made up from a smooth-scroll valuator are counted through the valuator.
      if ((raw->flags & XIPointerEmulated) == 0 && (raw->detail == 4 || raw->detail == 5)) {
        deliver(raw->detail == 5 ? -1.0 : 1.0);
      }
    } else if (cookie->evtype == XI_RawMotion) {
      const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
      const auto axis = session->verticalAxes.find(raw->sourceid);
      if ((raw->flags & XIPointerEmulated) == 0 && axis != session->verticalAxes.end() &&
          axis->second.number < raw->valuators.mask_len * 8 && XIMaskIsSet(raw->valuators.mask, axis->second.number)) {
        // Values come packed in the order of the set mask bits.
        int index = 0;
        for (int bit = 0; bit < axis->second.number; ++bit) index += XIMaskIsSet(raw->valuators.mask, bit) ? 1 : 0;
        const double value = raw->raw_values[index];
        // X valuators grow downwards; the wheel's sign is negative for down.
        if (value != 0) deliver(-value / axis->second.increment);
      }
    }
    XFreeEventData(display, cookie);
  }
}

}  // namespace rollagram::platform::x11
