#include "platform/wayland/output_services.h"

#include <algorithm>
#include <mutex>

#include "platform/wayland/connection.h"
#include "platform/wayland/input_region.h"
#include "platform/wayland/layer_picture.h"

namespace rollagram::platform::wayland {

std::vector<DisplayInfo> displaysOf(Connection& connection) {
  std::lock_guard lock(connection.mutex());
  connection.roundtrip();  // picks up outputs added or moved since the last look
  std::vector<DisplayInfo> displays;
  for (const auto& output : connection.outputs()) {
    DisplayInfo display;
    display.id = output->globalName;
    display.name = output->name;
    display.frame = output->logical;
    displays.push_back(display);
  }
  // The output at the layout's origin counts as the primary one, first as on X11.
  std::stable_sort(displays.begin(), displays.end(), [](const DisplayInfo& a, const DisplayInfo& b) {
    return a.frame.topLeft() == QPoint(0, 0) && b.frame.topLeft() != QPoint(0, 0);
  });
  if (!displays.empty()) displays.front().isPrimary = true;
  return displays;
}

QSize screenSizeOf(Connection& connection) {
  std::lock_guard lock(connection.mutex());
  const QRect bounds = connection.layoutBounds();
  return QSize(bounds.right() + 1, bounds.bottom() + 1);
}

double scaleFactorOf(Connection& connection) {
  std::lock_guard lock(connection.mutex());
  int scale = 1;
  for (const auto& output : connection.outputs()) scale = std::max(scale, output->scale);
  return scale;
}

QRect layoutOf(Connection& connection) {
  std::lock_guard lock(connection.mutex());
  connection.roundtrip();
  return connection.layoutBounds();
}

OutputWindowSystem::OutputWindowSystem(Connection& connection, LastPointer lastPointer, MovePointer movePointer,
                                       bool mutterRules)
    : connection_(connection),
      lastPointer_(std::move(lastPointer)),
      movePointer_(std::move(movePointer)),
      mutterRules_(mutterRules) {}

bool OutputWindowSystem::letInputThrough(QWindow* window, bool through) { return setInputTransparent(window, through); }

QPoint OutputWindowSystem::pointerLocation() {
  return lastPointer_ ? lastPointer_().value_or(QPoint(0, 0)) : QPoint(0, 0);
}

void OutputWindowSystem::warpPointer(QPoint location) {
  if (movePointer_) movePointer_(location);
}

std::unique_ptr<OverlayPicture> OutputWindowSystem::showOverlayPicture(const QRect& pixels, const QImage& picture) {
  return showLayerPicture(connection_.displayName(), pixels, picture);
}

}  // namespace rollagram::platform::wayland
