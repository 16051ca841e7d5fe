#include "platform/factory.h"

#include <cstdlib>
#include <map>

#include "platform/x11/x11_platform.h"
#ifdef ROLLAGRAM_HAVE_WAYLAND
#include "platform/wayland/wayland_platform.h"
#endif

namespace rollagram::platform {

namespace {

// Backends other than X11, by name. The program has none: the fake desktop exists for tests,
// which add it here, and is never linked into what we ship.
std::map<std::string, BackendMaker>& extraBackends() {
  static std::map<std::string, BackendMaker> backends;
  return backends;
}

}  // namespace

void addPlatformBackend(const std::string& name, BackendMaker make) { extraBackends()[name] = std::move(make); }

std::string sessionBackend(std::string* error) {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  if (set("ROLLAGRAM_PLATFORM")) return std::getenv("ROLLAGRAM_PLATFORM");
  // XWayland sets DISPLAY beside WAYLAND_DISPLAY; native windows are only seen through Wayland.
  if (set("WAYLAND_DISPLAY") && !set("DISPLAY")) return "wayland";
  if (set("DISPLAY")) return "x11";
  if (error) *error = "no display: neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set";
  return {};
}

std::unique_ptr<Platform> createPlatform(core::Scheduler& scheduler, const std::string& backend, std::string* error) {
  std::string chosen = backend;
  if (chosen.empty()) {
    chosen = sessionBackend(error);
    if (chosen.empty()) return nullptr;
  }
  if (chosen == "wayland") {
#ifdef ROLLAGRAM_HAVE_WAYLAND
    std::string reason;
    auto platform = wayland::createWaylandPlatform(scheduler, &reason);
    if (!platform && error) *error = reason;
    return platform;
#else
    if (error) *error = "this build has no Wayland backend";
    return nullptr;
#endif
  }
  if (chosen == "x11") {
    std::string reason;
    auto platform = x11::createX11Platform(scheduler, &reason);
    if (!platform && error) *error = reason;
    return platform;
  }
  if (const auto it = extraBackends().find(chosen); it != extraBackends().end()) return it->second(scheduler);
  if (error) *error = "unknown platform \"" + chosen + "\" (expected x11 or wayland)";
  return nullptr;
}

}  // namespace rollagram::platform
