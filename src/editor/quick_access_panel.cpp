#include "editor/quick_access_panel.h"

#include "editor/symbol_button.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolButton>

#include "core/texts.h"
#include "editor/pin_geometry.h"

namespace rollagram::editor {

QuickAccessPanel::QuickAccessPanel(const QImage& image, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      capturedImage_(image) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  const QuickAccessLayout layout = quickAccessLayout(image.size());
  setFixedSize(layout.panelSize.toSize());
  // Layout rectangles have y up; the thumbnail sits above the button bar.
  const QRectF t = layout.thumbnailFrame;
  thumbnailFrame_ = QRectF(t.x(), height() - t.y() - t.height(), t.width(), t.height());
  thumbnail_ = image.scaled(t.size().toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);

  struct Item {
    core::Glyph glyph;
    const char* tooltipKey;
    std::function<void()> QuickAccessPanel::*callback;
  };
  const Item items[] = {
      {core::Glyph::copy, "toolbar.copy", &QuickAccessPanel::onCopy},
      {core::Glyph::save, "result.save", &QuickAccessPanel::onSave},
      {core::Glyph::pencil, "tool.edit", &QuickAccessPanel::onEdit},
      {core::Glyph::pin, "toolbar.pin", &QuickAccessPanel::onPin},
      {core::Glyph::close, "tool.dismiss", &QuickAccessPanel::onDismiss},
  };
  double x = layout.firstButtonX;
  for (const Item& item : items) {
    QToolButton* button = makeSymbolButton(this, item.glyph, item.tooltipKey, Qt::white);
    button->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; }"));
    button->setGeometry(qRound(x), height() - 4 - 36, 36, 36);
    const auto callback = item.callback;
    const bool dismiss = callback == &QuickAccessPanel::onDismiss;
    connect(button, &QToolButton::clicked, this, [this, callback, dismiss] {
      if (const auto& f = this->*callback) f();
      if (dismiss) hide();
    });
    buttons_.append(button);
    x += 36;
  }
}

bool QuickAccessPanel::showAt(QPointF point) {
  QScreen* screen = QGuiApplication::screenAt(point.toPoint());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return false;
  const QRectF vis = screen->availableGeometry();
  // The placement rule has y up: mirror within the visible frame and back.
  auto mirror = [&vis](double y) { return 2 * vis.y() + vis.height() - y; };
  const QPointF origin = quickAccessOrigin(QPointF(point.x(), mirror(point.y())), vis, QSizeF(size()));
  move(qRound(origin.x()), qRound(mirror(origin.y()) - height()));
  show();
  raise();
  return true;
}

void QuickAccessPanel::enterEvent(QEnterEvent* event) {
  if (onPointerInside) onPointerInside(true);
  QWidget::enterEvent(event);
}

void QuickAccessPanel::leaveEvent(QEvent* event) {
  if (onPointerInside) onPointerInside(false);
  QWidget::leaveEvent(event);
}

void QuickAccessPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath background;
  background.addRoundedRect(QRectF(rect()), 12, 12);
  painter.fillPath(background, QColor::fromRgbF(0.15f, 0.15f, 0.15f, 0.95f));
  QPainterPath clip;
  clip.addRoundedRect(thumbnailFrame_, 6, 6);
  painter.setClipPath(clip);
  painter.drawImage(thumbnailFrame_, thumbnail_);
}

}  // namespace rollagram::editor
