#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "core/settings.h"

namespace rollagram::hotkeys {

// Every test gets its own settings file, so stored bindings and choices start empty.
class SettingsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    core::Settings::setShared(std::make_shared<core::Settings>(folder_.filePath("rollagram.conf")));
  }
  void TearDown() override { core::Settings::setShared(nullptr); }
  static core::Settings& settings() { return core::Settings::shared(); }

 private:
  QTemporaryDir folder_;
};

}  // namespace rollagram::hotkeys
