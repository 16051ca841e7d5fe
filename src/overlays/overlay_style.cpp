#include "overlays/overlay_style.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWindow>

namespace rollagram::overlays {

namespace {
constexpr char kPlacedTitle[] = "rollagramPlacedTitle";
constexpr char kShape[] = "rollagramShape";
constexpr char kFullScreen[] = "rollagramFullScreen";
}  // namespace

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
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return windowSystem.showsBelowFullScreen();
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

void cutWindowTo(QWidget* widget, const QRegion& shape) {
  widget->setProperty(kShape, QVariant::fromValue(shape));
  if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) widget->setMask(shape);
  widget->update();
}

QRegion shapeOf(const QWidget* widget) {
  const QVariant shape = widget->property(kShape);
  return shape.isValid() ? shape.value<QRegion>() : QRegion(widget->rect());
}

bool placeOverlayWindow(QWidget* widget, platform::WindowSystem& windowSystem, const QRect& pixels, bool takesFocus) {
  widget->setGeometry(pixels);
  if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return false;
  // Asked again for a shown window, the compositor moves it under the title it already has.
  QString title = widget->property(kPlacedTitle).toString();
  if (title.isEmpty()) {
    static int placedWindows = 0;
    title = QStringLiteral("rollagram overlay %1").arg(++placedWindows);
  }
  if (windowSystem.placeOwnWindow(title, pixels, takesFocus)) {
    widget->setWindowTitle(title);
    widget->setProperty(kPlacedTitle, title);
    return true;
  }
  // A compositor that places every window itself (mutter) still shows a full-screen one over
  // exactly the monitor it is asked for, above the others.
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->geometry() != pixels) continue;
    widget->setScreen(screen);
    widget->setWindowState(widget->windowState() | Qt::WindowFullScreen);
    widget->setProperty(kFullScreen, true);
    return true;
  }
  return false;
}

bool isPlacedFullScreen(const QWidget* widget) { return widget->property(kFullScreen).toBool(); }

void setTransparentForInput(QWidget* widget, bool transparent, platform::WindowSystem* windowSystem) {
  widget->setAttribute(Qt::WA_TransparentForMouseEvents, transparent);
  if (QWindow* window = widget->windowHandle()) {
    window->setFlag(Qt::WindowTransparentForInput, transparent);
    // Takes effect with the next frame the window draws.
    if (windowSystem && windowSystem->letInputThrough(window, transparent)) widget->update();
  } else {
    widget->setWindowFlag(Qt::WindowTransparentForInput, transparent);
  }
}

}  // namespace rollagram::overlays
