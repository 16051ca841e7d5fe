#pragma once

#include "platform/input_injector.h"
#include "platform/x11/connection.h"

namespace rollagram::platform::x11 {

// XTest: wheel steps become clicks of buttons 4 (up) and 5 (down), keys go through their keysym.
class X11InputInjector final : public InputInjector {
 public:
  explicit X11InputInjector(Connection& connection) : connection_(connection) {}

  bool postWheel(QPoint location, double deltaYPixels) override;
  bool postKey(std::uint16_t macKeyCode, bool isDown) override;
  bool modifiersHeld() override;
  void releaseModifiers() override;

 private:
  Connection& connection_;
};

}  // namespace rollagram::platform::x11
