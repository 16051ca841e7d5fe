#include "platform/wayland/connection.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "layer-shell-overlay-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace rollagram::platform::wayland {

namespace {

// Output and xdg-output events: geometry, mode, scale and the logical place in the layout.
void outputGeometry(void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                    int32_t transform) {
  static_cast<Output*>(data)->transform = transform;
}
void outputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  if (flags & WL_OUTPUT_MODE_CURRENT) static_cast<Output*>(data)->pixels = QSize(width, height);
}
void outputDone(void*, wl_output*) {}
void outputScale(void* data, wl_output*, int32_t factor) { static_cast<Output*>(data)->scale = factor; }
void outputName(void* data, wl_output*, const char* name) {
  static_cast<Output*>(data)->name = QString::fromUtf8(name);
}
void outputDescription(void*, wl_output*, const char*) {}
const wl_output_listener kOutputListener = {outputGeometry, outputMode, outputDone,
                                            outputScale,    outputName, outputDescription};

void xdgPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
  static_cast<Output*>(data)->logical.moveTo(x, y);
}
void xdgSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
  Output* output = static_cast<Output*>(data);
  output->logical.setSize(QSize(width, height));
}
void xdgDone(void*, zxdg_output_v1*) {}
void xdgName(void* data, zxdg_output_v1*, const char* name) {
  Output* output = static_cast<Output*>(data);
  if (output->name.isEmpty()) output->name = QString::fromUtf8(name);
}
void xdgDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kXdgOutputListener = {xdgPosition, xdgSize, xdgDone, xdgName, xdgDescription};

const wl_registry_listener kRegistryListener = {&Connection::onGlobalTrampoline, &Connection::onGlobalRemoveTrampoline};

}  // namespace

std::unique_ptr<Connection> Connection::open(const std::string& displayName, std::string* error) {
  std::unique_ptr<Connection> connection(new Connection());
  connection->display_ = wl_display_connect(displayName.empty() ? nullptr : displayName.c_str());
  if (connection->display_ == nullptr) {
    if (error) *error = std::string("cannot connect to the Wayland compositor: ") + std::strerror(errno);
    return nullptr;
  }
  connection->displayName_ = displayName;
  connection->registry_ = wl_display_get_registry(connection->display_);
  wl_registry_add_listener(connection->registry_, &kRegistryListener, connection.get());
  // The first round trip announces the globals, the second their outputs' descriptions.
  if (!connection->roundtrip()) {
    if (error) *error = "the Wayland compositor closed the connection";
    return nullptr;
  }
  for (const auto& output : connection->outputs_) connection->describeOutput(*output);
  if (!connection->roundtrip() || !connection->roundtrip()) {
    if (error) *error = "the Wayland compositor closed the connection";
    return nullptr;
  }
  return connection;
}

Connection::~Connection() {
  if (display_ == nullptr) return;
  for (const auto& output : outputs_) {
    if (output->xdgOutput) zxdg_output_v1_destroy(output->xdgOutput);
    if (output->output) wl_output_destroy(output->output);
  }
  if (screencopy_) zwlr_screencopy_manager_v1_destroy(screencopy_);
  if (virtualPointer_) zwlr_virtual_pointer_manager_v1_destroy(virtualPointer_);
  if (virtualKeyboard_) zwp_virtual_keyboard_manager_v1_destroy(virtualKeyboard_);
  if (xdgOutputManager_) zxdg_output_manager_v1_destroy(xdgOutputManager_);
  if (layerShell_) zwlr_layer_shell_v1_destroy(layerShell_);
  if (compositor_) wl_compositor_destroy(compositor_);
  if (seat_) wl_seat_destroy(seat_);
  if (shm_) wl_shm_destroy(shm_);
  if (registry_) wl_registry_destroy(registry_);
  wl_display_disconnect(display_);
}

void Connection::onGlobalTrampoline(void* data, wl_registry* registry, uint32_t name, const char* interfaceName,
                                    uint32_t version) {
  static_cast<Connection*>(data)->onGlobal(registry, name, interfaceName, version);
}

void Connection::onGlobalRemoveTrampoline(void* data, wl_registry*, uint32_t name) {
  auto& outputs = static_cast<Connection*>(data)->outputs_;
  for (auto it = outputs.begin(); it != outputs.end(); ++it) {
    if ((*it)->globalName != name) continue;
    if ((*it)->xdgOutput) zxdg_output_v1_destroy((*it)->xdgOutput);
    wl_output_destroy((*it)->output);
    outputs.erase(it);
    return;
  }
}

void Connection::onGlobal(wl_registry* registry, uint32_t name, const char* interfaceName, uint32_t version) {
  const std::string interface = interfaceName;
  interfaces_.insert(interface);
  auto bind = [&](const wl_interface* type, uint32_t highest) {
    return wl_registry_bind(registry, name, type, std::min(version, highest));
  };
  if (interface == wl_shm_interface.name) {
    shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (interface == wl_compositor_interface.name) {
    compositor_ = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (interface == zwlr_layer_shell_v1_interface.name) {
    layerShell_ = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 1));
  } else if (interface == wl_seat_interface.name && seat_ == nullptr) {
    seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, 1));
  } else if (interface == wl_output_interface.name) {
    auto output = std::make_unique<Output>();
    output->globalName = name;
    output->output = static_cast<wl_output*>(bind(&wl_output_interface, 4));
    wl_output_add_listener(output->output, &kOutputListener, output.get());
    Output& added = *output;
    outputs_.push_back(std::move(output));
    if (xdgOutputManager_) describeOutput(added);
  } else if (interface == zxdg_output_manager_v1_interface.name) {
    xdgOutputManager_ = static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 2));
  } else if (interface == zwlr_screencopy_manager_v1_interface.name) {
    screencopyVersion_ = std::min(version, 3u);
    screencopy_ = static_cast<zwlr_screencopy_manager_v1*>(bind(&zwlr_screencopy_manager_v1_interface, 3));
  } else if (interface == zwlr_virtual_pointer_manager_v1_interface.name) {
    virtualPointer_ =
        static_cast<zwlr_virtual_pointer_manager_v1*>(bind(&zwlr_virtual_pointer_manager_v1_interface, 1));
  } else if (interface == zwp_virtual_keyboard_manager_v1_interface.name) {
    virtualKeyboard_ =
        static_cast<zwp_virtual_keyboard_manager_v1*>(bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
  }
}

void Connection::describeOutput(Output& output) {
  if (xdgOutputManager_ == nullptr || output.xdgOutput != nullptr) return;
  output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputManager_, output.output);
  zxdg_output_v1_add_listener(output.xdgOutput, &kXdgOutputListener, &output);
}

QRect Connection::layoutBounds() const {
  QRect bounds;
  for (const auto& output : outputs_) bounds = bounds.united(output->logical);
  return bounds;
}

bool Connection::isLost() const { return wl_display_get_error(display_) != 0; }

void Connection::flush() { wl_display_flush(display_); }

bool Connection::roundtrip() { return wl_display_roundtrip(display_) >= 0; }

bool Connection::dispatchUntil(const std::function<bool()>& done, int timeoutMs, int stopFd) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    if (wl_display_dispatch_pending(display_) < 0) return false;
    if (done()) return true;
    while (wl_display_prepare_read(display_) != 0) {
      if (wl_display_dispatch_pending(display_) < 0) return false;
    }
    if (done()) {
      wl_display_cancel_read(display_);
      return true;
    }
    // The compositor may not have everything yet: keep sending until the socket takes it.
    while (wl_display_flush(display_) < 0 && errno == EAGAIN) {
      pollfd out{wl_display_get_fd(display_), POLLOUT, 0};
      poll(&out, 1, 100);
    }
    int wait = -1;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        wl_display_cancel_read(display_);
        return false;
      }
      wait = static_cast<int>(left);
    }
    pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int ready = poll(fds, stopFd >= 0 ? 2 : 1, wait);
    if (ready < 0 && errno == EINTR) {
      wl_display_cancel_read(display_);
      continue;
    }
    if (stopFd >= 0 && fds[1].revents != 0) {
      wl_display_cancel_read(display_);
      return false;
    }
    if (ready > 0 && fds[0].revents != 0) {
      if (wl_display_read_events(display_) < 0) return false;
    } else {
      wl_display_cancel_read(display_);
    }
  }
}

}  // namespace rollagram::platform::wayland
