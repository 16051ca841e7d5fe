#include "platform/factory.h"

#include <cstdlib>
#include <map>

#include "platform/x11/x11_platform.h"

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

std::unique_ptr<Platform> createPlatform(core::Scheduler& scheduler, const std::string& backend, std::string* error) {
  std::string chosen = backend;
  if (chosen.empty()) {
    if (const char* env = std::getenv("ROLLAGRAM_PLATFORM"); env != nullptr && *env != '\0') chosen = env;
  }
  if (chosen.empty() || chosen == "x11") {
    std::string reason;
    auto platform = x11::createX11Platform(scheduler, &reason);
    if (!platform && error) *error = reason;
    return platform;
  }
  if (const auto it = extraBackends().find(chosen); it != extraBackends().end()) return it->second(scheduler);
  if (error) *error = "unknown platform \"" + chosen + "\" (expected x11)";
  return nullptr;
}

}  // namespace rollagram::platform
