#include "platform/wayland/input_region.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <QGuiApplication>
#include <QWindow>

namespace rollagram::platform::wayland {

bool setInputTransparent(QWindow* window, bool transparent) {
  if (window == nullptr || !QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return false;
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (native == nullptr) return false;
  auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window));
  auto* compositor = static_cast<wl_compositor*>(native->nativeResourceForWindow("compositor", window));
  if (surface == nullptr || compositor == nullptr) return false;
  if (transparent) {
    wl_region* empty = wl_compositor_create_region(compositor);
    wl_surface_set_input_region(surface, empty);
    wl_region_destroy(empty);
  } else {
    wl_surface_set_input_region(surface, nullptr);  // the whole surface
  }
  // Applied with the surface's next commit, the next frame Qt draws for the window.
  return true;
}

}  // namespace rollagram::platform::wayland
