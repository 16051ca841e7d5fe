#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <optional>

namespace rollagram::editor {

// Shows an image scaled to the view's size and reports left-button events in image view
// coordinates (origin at the bottom-left, y up, zoomed points).
class ResultImageView : public QWidget {
  Q_OBJECT

 public:
  enum class Mouse { press, drag, release };

  explicit ResultImageView(QWidget* parent = nullptr);

  void setImage(const QImage* image) { image_ = image; }
  // Pixels shown over the image's stored rectangle `at` (the shape being dragged); null for none.
  void setOverlay(const QImage& pixels, const QRect& at) {
    overlay_ = pixels;
    overlayAt_ = at;
  }
  // Repaints the part of the image (stored pixels) that changed.
  void imageChanged(std::optional<QRect> pixels = std::nullopt);

  // A press that drags out of the window is reported as released where it left the window.
  std::function<void(Mouse, QPointF)> onMouse;
  // A press moved far enough to drag the image out.
  std::function<void()> onDragOut;
  // Whether a drag may take the image out (not while a tool or mosaic mode uses the drags).
  std::function<bool()> dragOutAllowed;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPointF viewPoint(QPointF widgetPoint) const { return QPointF(widgetPoint.x(), height() - widgetPoint.y()); }

  const QImage* image_ = nullptr;
  QImage overlay_;
  QRect overlayAt_;
  std::optional<QPointF> mouseDownPoint_;
  bool isDragging_ = false;
  // The pointer left the window during this press: the gesture was ended there, and the rest of
  // the press is ignored.
  bool leftWindow_ = false;
};

}  // namespace rollagram::editor
