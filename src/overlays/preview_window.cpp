#include "overlays/preview_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>

#include "core/texts.h"
#include "overlays/overlay_style.h"
#include "overlays/progress_geometry.h"

namespace rollagram::overlays {

namespace {
// Frameless, so it is moved by dragging anywhere in it.
class MovableWindow : public QWidget {
 protected:
  void mousePressEvent(QMouseEvent* event) override { dragOffset_ = event->globalPosition().toPoint() - pos(); }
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
    : window_(std::make_unique<MovableWindow>()), stopKeys_(std::move(stopKeys)) {
  window_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  window_->setAttribute(Qt::WA_ShowWithoutActivating);
  window_->setFixedSize(kPreviewSize);

  imageView_ = new QLabel(window_.get());
  imageView_->setGeometry(0, 0, 240, 180);
  imageView_->setAlignment(Qt::AlignCenter);
  imageView_->setStyleSheet(QStringLiteral("background-color: black;"));

  label_ = new QLabel(core::L("preview.stopHint").replace(QStringLiteral("%@"), stopKeys_), window_.get());
  label_->setGeometry(8, 180, 224, 20);
  label_->setFont(systemFont(12));
  QPalette palette = label_->palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
  label_->setPalette(palette);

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
  window_->setGeometry(previewPlacement(availableArea(pointer), avoid));
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::show() {
  window_->show();
  window_->raise();
}

void PreviewWindow::close() { window_->hide(); }

QString PreviewWindow::labelText() const { return label_->text(); }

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
  label_->setText(core::L("preview.recording")
                      .replace(QStringLiteral("%d"), QString::number(frameCount_))
                      .replace(QStringLiteral("%@"), stopKeys_));
}

void PreviewWindow::setLabelText(const QString& text) {
  if (label_) label_->setText(text);
}

}  // namespace rollagram::overlays
