#include "overlays/overlay_style.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QWindow>

namespace rollagram::overlays {

QColor blendedTowardsWhite(const QColor& color, double fraction) {
  const auto mix = [fraction](float c) { return float(c + (1.0 - c) * fraction); };
  return QColor::fromRgbF(mix(color.redF()), mix(color.greenF()), mix(color.blueF()), color.alphaF());
}

QFont systemFont(double pixelSize, QFont::Weight weight) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPixelSize(int(pixelSize));
  font.setWeight(weight);
  return font;
}

QFont monospacedFont(double pixelSize, QFont::Weight weight) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(int(pixelSize));
  font.setWeight(weight);
  return font;
}

bool canBeSeeThrough(platform::WindowSystem& windowSystem) {
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return true;
  return windowSystem.hasCompositingManager();
}

void makeOverlayWindow(QWidget* widget, bool composited) {
  widget->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint);
  // Without a compositing manager a see-through window is black; such overlays paint a grab instead.
  widget->setAttribute(Qt::WA_TranslucentBackground, composited);
  widget->setAttribute(Qt::WA_NoSystemBackground, composited);
  widget->setAutoFillBackground(false);
}

void setTransparentForInput(QWidget* widget, bool transparent) {
  widget->setAttribute(Qt::WA_TransparentForMouseEvents, transparent);
  if (QWindow* window = widget->windowHandle()) {
    window->setFlag(Qt::WindowTransparentForInput, transparent);
  } else {
    widget->setWindowFlag(Qt::WindowTransparentForInput, transparent);
  }
}

}  // namespace rollagram::overlays
