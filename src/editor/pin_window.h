#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

namespace rollagram::editor {

// An image kept on top of other windows: moved by dragging, zoomed with the wheel about the
// pointer, faded with Ctrl+wheel, closed by double-click, Escape or its menu.
class PinWindow : public QWidget {
  Q_OBJECT

 public:
  // Opens a pin centred in `visibleFrame` (the primary screen's when none is given), at one point
  // per pixel unless the image is too long for a window (initialPinScale).
  static PinWindow* pinImage(const QImage& image, std::optional<QRectF> visibleFrame = std::nullopt);
  // The open pins in the order they were opened; the list owns them.
  static const std::vector<std::unique_ptr<PinWindow>>& openPins();
  static void closePin(PinWindow* pin);
  static void closeAllPins();

  PinWindow(const QImage& image, QPointF origin, double scale = 1.0);
  ~PinWindow() override;

  double scale() const { return scale_; }
  double opacity() const { return opacity_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QImage baseImage_;
  double scale_ = 1.0;
  double opacity_ = 1.0;
  std::optional<QPointF> dragMouseOrigin_;
  std::optional<QPoint> dragWindowOrigin_;
};

}  // namespace rollagram::editor
