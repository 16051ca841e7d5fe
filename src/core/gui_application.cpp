#include "core/gui_application.h"

namespace rollagram::core {

std::unique_ptr<QGuiApplication> guiApplicationIfMissing() {
  if (QCoreApplication::instance() != nullptr) return nullptr;
  static int argc = 3;
  static char name[] = "rollagram";
  static char platformFlag[] = "-platform";
  static char platform[] = "offscreen";
  static char* argv[] = {name, platformFlag, platform, nullptr};
  return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace rollagram::core
