#include <cstdlib>

#include "platform/factory.h"
#include "platform/fake/fake_platform.h"
#include "platform/x11_fixture.h"

namespace rollagram::platform::x11::testing {
namespace {

using X11PlatformServicesTest = X11PlatformTest;

TEST_F(X11PlatformServicesTest, XvfbOffersEverythingTheProgramNeeds) {
  Permissions& permissions = platform_->permissions();
  EXPECT_TRUE(permissions.canCaptureScreen());
  EXPECT_TRUE(permissions.canInjectInput());
  EXPECT_TRUE(permissions.canMonitorInput());
  EXPECT_EQ(permissions.missingDescription(), QString());
  EXPECT_FALSE(platform_->accessibility().isTrusted());
  EXPECT_EQ(platform_->accessibility().focusedElement(), nullptr);
  EXPECT_EQ(platform_->name(), QStringLiteral("x11"));
}

TEST_F(X11PlatformServicesTest, FactoryPicksTheBackend) {
  core::ManualScheduler scheduler;
  std::string error;
  unsetenv("ROLLAGRAM_PLATFORM");
  auto chosen = createPlatform(scheduler, {}, &error);
  ASSERT_NE(chosen, nullptr) << error;
  EXPECT_EQ(chosen->name(), QStringLiteral("x11"));

  // Unknown until added: the program itself never links the fake desktop.
  EXPECT_EQ(createPlatform(scheduler, "fake", &error), nullptr);
  addPlatformBackend("fake", [](core::Scheduler& s) { return fake::createFakePlatform(s); });
  setenv("ROLLAGRAM_PLATFORM", "fake", 1);
  auto fromEnvironment = createPlatform(scheduler, {}, &error);
  unsetenv("ROLLAGRAM_PLATFORM");
  ASSERT_NE(fromEnvironment, nullptr) << error;
  EXPECT_EQ(fromEnvironment->name(), QStringLiteral("fake"));

  error.clear();
  EXPECT_EQ(createPlatform(scheduler, "wayland-someday", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(X11PlatformWithoutServerTest, UnreachableDisplayGivesNoPlatformAndAReason) {
  core::ManualScheduler scheduler;
  std::string error;
  EXPECT_EQ(createX11Platform(scheduler, &error, ":9876"), nullptr);
  EXPECT_NE(error.find(":9876"), std::string::npos) << error;
}

}  // namespace
}  // namespace rollagram::platform::x11::testing
