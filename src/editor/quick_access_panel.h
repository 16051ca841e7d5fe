#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>
#include <functional>

class QToolButton;

namespace rollagram::editor {

// A small floating panel with a thumbnail of a one-image capture and Copy, Save, Edit, Pin and
// Dismiss buttons; the callbacks decide what happens to the panel, except Dismiss, which hides it.
class QuickAccessPanel : public QWidget {
  Q_OBJECT

 public:
  explicit QuickAccessPanel(const QImage& image, QWidget* parent = nullptr);

  // Shows the panel centred above `point` (global coordinates) on the screen holding it, or on the
  // primary screen; false when there is no screen.
  bool showAt(QPointF point);

  const QImage& capturedImage() const { return capturedImage_; }
  QList<QToolButton*> buttons() const { return buttons_; }

  std::function<void()> onCopy;
  std::function<void()> onSave;
  std::function<void()> onEdit;
  std::function<void()> onPin;
  std::function<void()> onDismiss;
  // The pointer entered (true) or left (false) the panel.
  std::function<void(bool inside)> onPointerInside;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QImage capturedImage_;
  QImage thumbnail_;
  QRectF thumbnailFrame_;
  QList<QToolButton*> buttons_;
};

}  // namespace rollagram::editor
