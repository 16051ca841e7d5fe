#pragma once

#include <QRectF>
#include <QSize>
#include <QWidget>
#include <functional>

#include "editor/crop_geometry.h"

namespace rollagram::editor {

// A dimmed layer over the document with a crop rectangle and eight handles (the window shows
// the Cancel / Confirm buttons). Geometry is kept with the origin at the bottom-left (y up) like the crop rules.
class CropOverlay : public QWidget {
  Q_OBJECT

 public:
  // `imageFrame` is where the displayed image lies in this overlay (widget coordinates).
  CropOverlay(QWidget* parent, QSize imageSize, double zoom, QRect imageFrame);

  QRectF cropRect() const { return cropRect_; }
  void setCropRect(const QRectF& rect);
  void confirmCrop();

  // The rectangle in image pixels with the origin at the top-left pixel.
  std::function<void(const QRectF&)> onConfirm;
  std::function<void()> onCancel;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPointF up(QPointF widgetPoint) const { return QPointF(widgetPoint.x(), height() - widgetPoint.y()); }
  QRectF down(const QRectF& r) const { return QRectF(r.x(), height() - r.y() - r.height(), r.width(), r.height()); }
  QRectF imageBounds() const;  // the image in overlay coordinates, cut to the overlay

  QSize imageSize_;
  double zoom_;
  QRect imageFrame_;
  QRectF cropRect_;
  CropDrag dragMode_ = CropDrag::none;
  QPointF dragStart_;
  QRectF dragOrigRect_;
};

}  // namespace rollagram::editor
