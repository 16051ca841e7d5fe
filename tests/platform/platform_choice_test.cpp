#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/manual_scheduler.h"
#include "platform/factory.h"

// Which backend a session gets when none is named: the environment decides.

namespace rollagram::platform {
namespace {

class Environment {
 public:
  explicit Environment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "ROLLAGRAM_PLATFORM"}) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      unsetenv(name);
    }
    for (const auto& [name, value] : values) setenv(name, value, 1);
  }
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(PlatformChoice, FollowsTheSessionsDisplays) {
  struct Case {
    const char* what;
    std::initializer_list<std::pair<const char*, const char*>> environment;
    const char* backend;
  };
  const Case cases[] = {
      {"X11 session", {{"DISPLAY", ":0"}}, "x11"},
      {"Wayland session", {{"WAYLAND_DISPLAY", "wayland-0"}}, "wayland"},
      // XWayland: the X display sees only XWayland windows, but a program started there asked for X.
      {"Wayland with XWayland", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, "x11"},
      {"empty variables count as unset", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ""}}, "wayland"},
      {"named by ROLLAGRAM_PLATFORM", {{"DISPLAY", ":0"}, {"ROLLAGRAM_PLATFORM", "wayland"}}, "wayland"},
  };
  for (const Case& c : cases) {
    const Environment environment(c.environment);
    std::string error;
    EXPECT_EQ(sessionBackend(&error), c.backend) << c.what;
    EXPECT_EQ(error, "") << c.what;
  }
}

TEST(PlatformChoice, WithoutAnyDisplayOneLineNamesBoth) {
  const Environment environment({});
  std::string error;
  EXPECT_EQ(sessionBackend(&error), "");
  EXPECT_EQ(error, "no display: neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set");
  core::ManualScheduler scheduler;
  EXPECT_EQ(createPlatform(scheduler, "", &error), nullptr);
  EXPECT_EQ(createPlatform(scheduler, "mir", &error), nullptr);
  EXPECT_EQ(error, "unknown platform \"mir\" (expected x11 or wayland)");
}

}  // namespace
}  // namespace rollagram::platform
