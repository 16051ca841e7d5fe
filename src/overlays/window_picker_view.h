#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/window_system.h"

class QLabel;

namespace rollagram::overlays {

// The picker's full-screen view: dims everything but the window under the pointer, outlines and
// names it, and reports it on a click. Window bounds and the pointer are top-left screen pixels;
// the view's own coordinates are those moved by -screenOrigin.
class WindowPickerView : public QWidget {
 public:
  // `screenImage`: the screen before the picker came up, painted behind the dimming when
  // `paintScreenImage` (no compositing manager).
  WindowPickerView(QRect screenFrame, QImage screenImage, bool paintScreenImage);

  std::function<void(std::uint32_t)> onSelect;
  std::function<void()> onCancel;
  std::function<std::vector<platform::WindowInfo>()> windowListProvider;
  // The pointer in screen pixels; the event's own position when not set.
  std::function<QPoint()> pointerProvider;

  std::optional<QRect> highlightRect() const { return highlightRect_; }
  std::optional<QString> highlightTitle() const { return highlightTitle_; }
  int paintCount() const { return paintCount_; }

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QPoint pointer(const QMouseEvent* event) const;
  std::optional<platform::WindowInfo> windowAt(QPoint screenPoint) const;

  QPoint screenOrigin_;
  QImage screenImage_;
  bool paintScreenImage_ = false;
  std::optional<QRect> highlightRect_;
  std::optional<QString> highlightTitle_;
  QLabel* hint_ = nullptr;
  int paintCount_ = 0;
};

}  // namespace rollagram::overlays
