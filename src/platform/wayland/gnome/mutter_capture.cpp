#include "platform/wayland/gnome/mutter_capture.h"

#include <QPainter>
#include <mutex>
#include <thread>

#include "platform/wayland/connection.h"

namespace rollagram::platform::wayland {

QRect layoutBoundsOf(Connection& connection) {
  std::lock_guard lock(connection.mutex());
  return connection.layoutBounds();
}

QImage placeInRegion(const QImage& picture, QRect region, QRect visible) {
  if (visible == region) return picture;
  QImage image(region.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(0xff000000u);
  QPainter painter(&image);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(visible.topLeft() - region.topLeft(), picture);
  painter.end();
  return image;
}

void runOnOwnThread(const std::function<void()>& work) { std::thread(work).join(); }

}  // namespace rollagram::platform::wayland
