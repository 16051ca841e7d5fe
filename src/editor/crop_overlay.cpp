#include "editor/crop_overlay.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/icons.h"
#include "core/texts.h"
#include "editor/image_ops.h"

namespace rollagram::editor {

namespace {

QColor accent(double alpha) { return QColor::fromRgbF(1.0f, 0.42f, 0.36f, float(alpha)); }

}  // namespace

CropOverlay::CropOverlay(QWidget* parent, QSize imageSize, double zoom, QRect imageFrame)
    : QWidget(parent), imageSize_(imageSize), zoom_(zoom), imageFrame_(imageFrame) {
  setGeometry(parent->rect());
  setFocusPolicy(Qt::StrongFocus);
  cropRect_ = initialCropRect(QSizeF(size()));
}

void CropOverlay::setCropRect(const QRectF& rect) {
  cropRect_ = rect;
  update();
}

void CropOverlay::confirmCrop() {
  if (!onConfirm) return;
  const QRectF frameUp = down(QRectF(imageFrame_));  // flipping is its own inverse
  onConfirm(cropRectInImagePixels(cropRect_, frameUp, zoom_));
}

void CropOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF crop = down(cropRect_);
  QPainterPath dim;
  dim.addRect(rect());
  dim.addRect(crop);
  dim.setFillRule(Qt::OddEvenFill);
  painter.fillPath(dim, QColor::fromRgbF(0, 0, 0, 0.5f));
  painter.setPen(QPen(accent(0.9), 2));
  painter.drawRect(crop);

  const double h = cropHandleSize;
  const double xs[] = {crop.left(), crop.center().x(), crop.right()};
  const double ys[] = {crop.top(), crop.center().y(), crop.bottom()};
  painter.setPen(QPen(accent(1.0), 1.5));
  painter.setBrush(Qt::white);
  for (double y : ys) {
    for (double x : xs) {
      if (x == crop.center().x() && y == crop.center().y()) continue;
      painter.drawRoundedRect(QRectF(x - h / 2, y - h / 2, h, h), 2, 2);
    }
  }

  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPixelSize(12);
  font.setWeight(QFont::Medium);
  painter.setFont(font);
  const CropButtons buttons = cropButtonRects(cropRect_);
  auto button = [&](const QRectF& r, const QColor& fill, const QString& title) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(down(r), 6, 6);
    core::paintSymbolText(painter, down(r), Qt::AlignCenter, title, Qt::white);
  };
  button(buttons.cancel, QColor::fromRgbF(0.33f, 0.33f, 0.33f, 0.8f), core::L("crop.cancel"));
  button(buttons.confirm, accent(1.0), core::L("crop.confirm"));
}

void CropOverlay::mousePressEvent(QMouseEvent* event) {
  const QPointF p = up(event->position());
  dragMode_ = cropPressMode(cropRect_, p);
  if (dragMode_ != CropDrag::confirmBtn && dragMode_ != CropDrag::cancelBtn) {
    dragStart_ = p;
    dragOrigRect_ = cropRect_;
  }
}

void CropOverlay::mouseMoveEvent(QMouseEvent* event) {
  if (dragMode_ == CropDrag::none || dragMode_ == CropDrag::confirmBtn || dragMode_ == CropDrag::cancelBtn) return;
  setCropRect(cropDragged(dragMode_, dragOrigRect_, dragStart_, up(event->position()), QSizeF(size())));
}

void CropOverlay::mouseReleaseEvent(QMouseEvent*) {
  // A press on a button acts on release wherever the release happens.
  const CropDrag mode = dragMode_;
  dragMode_ = CropDrag::none;
  if (mode == CropDrag::confirmBtn) {
    confirmCrop();
  } else if (mode == CropDrag::cancelBtn && onCancel) {
    onCancel();
  }
}

void CropOverlay::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    confirmCrop();
  } else if (event->key() == Qt::Key_Escape) {
    if (onCancel) onCancel();
  } else {
    QWidget::keyPressEvent(event);
  }
}

}  // namespace rollagram::editor
