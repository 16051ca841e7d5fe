#include "platform/factory.h"

#include <cstdlib>

#include "platform/x11/x11_platform.h"

#if ROLLAGRAM_HAVE_FAKE_PLATFORM
namespace rollagram::platform::fake {
// Defined by the fake backend (src/platform/fake).
std::unique_ptr<Platform> createFakePlatform(core::Scheduler& scheduler);
}  // namespace rollagram::platform::fake
#endif

namespace rollagram::platform {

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
  if (chosen == "fake") {
#if ROLLAGRAM_HAVE_FAKE_PLATFORM
    return fake::createFakePlatform(scheduler);
#else
    if (error) *error = "the fake platform is not built in";
    return nullptr;
#endif
  }
  if (error) *error = "unknown platform \"" + chosen + "\" (expected x11 or fake)";
  return nullptr;
}

}  // namespace rollagram::platform
