#include "overlays/preview_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "core/icons.h"
#include "core/texts.h"
#include "overlays/overlay_style.h"
#include "overlays/progress_geometry.h"

namespace rollagram::overlays {

namespace {
// Frameless, so it is moved by dragging anywhere in it.
class MovableWindow : public QWidget {
 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // A Wayland client cannot move itself; the compositor moves it while the button is held.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && windowHandle() &&
        windowHandle()->startSystemMove())
      return;
    dragOffset_ = event->globalPosition().toPoint() - pos();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - dragOffset_);
  }

 private:
  QPoint dragOffset_;
};

// Where the preview may go: the work area of the screen under the pointer.
QRect availableArea(QPoint pointer) {
  QScreen* screen = QGuiApplication::screenAt(pointer);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return QRect(0, 0, 1440, 900);
  return screen->availableGeometry();
}
}  // namespace

PreviewWindow::PreviewWindow(platform::WindowSystem& windowSystem, std::optional<QRectF> region, QString stopKeys)
    : windowSystem_(windowSystem), window_(std::make_unique<MovableWindow>()), stopKeys_(std::move(stopKeys)) {
  window_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  window_->setAttribute(Qt::WA_ShowWithoutActivating);
  window_->setFixedSize(kPreviewSize);

  imageView_ = new QLabel(window_.get());
  imageView_->setGeometry(0, 0, 240, 180);
  imageView_->setAlignment(Qt::AlignCenter);
  imageView_->setStyleSheet(QStringLiteral("background-color: black;"));

  iconView_ = new QLabel(window_.get());
  iconView_->setGeometry(8, 182, 16, 16);
  label_ = new QLabel(window_.get());
  label_->setFont(systemFont(12));
  QPalette palette = label_->palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
  label_->setPalette(palette);
  setLabelText(core::L("preview.stopHint").replace(QStringLiteral("%@"), stopKeys_));

  const QPoint pointer = windowSystem.pointerLocation();
  QRect avoid;
  if (region) {
    const double scale = windowSystem.scaleFactor() > 0 ? windowSystem.scaleFactor() : 1.0;
    const double screenHeight = windowSystem.screenSize().height();
    const QRectF pixels(region->x() * scale, screenHeight - (region->y() + region->height()) * scale,
                        region->width() * scale, region->height() * scale);
    // The frame display's outline runs just outside the region; keep clear of it too.
    avoid = pixels.toAlignedRect().adjusted(-4, -4, 4, 4);
  }
  placed_ = previewPlacement(availableArea(pointer), avoid);
  placeOverlayWindow(window_.get(), windowSystem, placed_, false);
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::show() {
  window_->show();
  window_->raise();
}

void PreviewWindow::close() { window_->hide(); }

void PreviewWindow::update(const QImage& image) {
  ++frameCount_;
  if (!previewDrawsFrame(frameCount_)) return;
  const QSize target = previewImageSize(image.size());
  if (target.isEmpty()) return;
  previewImage_ = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Shown whole inside the 240 × 180 view, never enlarged.
  QSize shown = previewImage_.size();
  if (shown.width() > 240 || shown.height() > 180) shown = shown.scaled(240, 180, Qt::KeepAspectRatio);
  imageView_->setPixmap(QPixmap::fromImage(previewImage_.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  setLabelText(core::L("preview.recording")
                   .replace(QStringLiteral("%d"), QString::number(frameCount_))
                   .replace(QStringLiteral("%@"), stopKeys_));
}

void PreviewWindow::setLabelText(const QString& text) {
  labelText_ = text;
  const core::SymbolText split = core::splitLeadingSymbol(text);
  const QColor color = label_->palette().color(QPalette::WindowText);
  iconView_->setVisible(split.hasGlyph);
  if (split.hasGlyph) {
    iconView_->setPixmap(core::drawnIcon(split.glyph, color).pixmap(QSize(16, 16), window_->devicePixelRatioF()));
  }
  // Long texts (the auto-scroll warning) wrap, and the window grows upwards to hold them.
  const int left = split.hasGlyph ? 28 : 8;
  const int width = kPreviewSize.width() - 8 - left;
  label_->setWordWrap(true);
  label_->setText(split.text);
  const int textHeight = std::max(kPreviewSize.height() - 180, label_->heightForWidth(width) + 4);
  label_->setGeometry(left, 180, width, textHeight);
  const int height = 180 + textHeight;
  if (height != window_->height()) {
    const QRect frame = placed_.isValid() ? placed_ : window_->geometry();
    window_->setFixedSize(kPreviewSize.width(), height);
    const QRect grown(frame.x(), frame.bottom() + 1 - height, kPreviewSize.width(), height);
    if (placed_.isValid()) placed_ = grown;
    if (window_->isVisible()) {
      placeOverlayWindow(window_.get(), windowSystem_, grown, false);
    } else {
      window_->setGeometry(grown);
    }
  }
}

}  // namespace rollagram::overlays
