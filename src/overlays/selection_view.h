#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/scheduler.h"
#include "overlays/selection_geometry.h"
#include "overlays/selection_prompt.h"

namespace rollagram::overlays {

// The full-screen view of the selection overlay: all of its input handling and drawing. It is its
// own top-level window (frameless, on top, takes the keyboard). Positions are view points with
// the origin at the bottom-left of the covered screen; Qt's top-left positions are flipped once
// on the way in and out.
class SelectionView : public QWidget {
 public:
  // `screenFrame`: the covered screen in global bottom-left points; the view has its size.
  // `screenImage`: what the screen showed before the overlay came up (view-sized, top-left);
  // the magnifier reads it, and it is painted behind the dimming when `paintScreenImage`.
  SelectionView(QRectF screenFrame, core::Scheduler& scheduler, QImage screenImage, bool paintScreenImage);
  ~SelectionView() override;

  std::function<void(std::optional<QRectF>)> onComplete;  // global rectangle, or none on cancel
  std::function<void(QRectF)> onCopy;                     // global rectangle
  std::function<void()> onToggleAutoScroll;
  std::function<void(int key, Qt::KeyboardModifiers modifiers)> onOtherKey;

  bool autoScrollEnabled = false;
  std::optional<QRectF> hintRect;  // view coordinates
  // What the selection is for: its texts and which of the buttons it offers.
  SelectionPrompt prompt = SelectionPrompt::scrolling();

  // The passive frame display for `globalRect`: only an outline just outside it; the window
  // shrinks to that outline and lets all input through.
  void showFrame(QRectF globalRect);

  // State, for the controller and tests.
  Mode mode() const { return mode_; }
  bool isFrameMode() const { return isFrameMode_; }
  bool completed() const { return completed_; }
  std::optional<QRectF> currentRect() const { return currentRect_; }
  Handle activeHandle() const { return activeHandle_; }
  bool isMagnifierRunning() const { return magnifierTimer_.isValid() && !magnifierTimer_.isCancelled(); }
  const QImage& magnifierImage() const { return magnifierImage_; }
  QRectF screenFrame() const { return screenFrame_; }
  std::optional<QRectF> frameRect() const { return frameRect_; }
  // The last drag was too small to select anything; a line under the prompt says so.
  bool tooSmallShown() const { return tooSmall_; }

  // View coordinates (y up) ↔ widget coordinates (y down).
  QPointF toViewPoint(QPointF widgetPoint) const;
  QRectF toWidgetRect(const QRectF& viewRect) const;
  // The pointer's widget position as a view point on the screen, the last pixel taken as the edge.
  QPointF dragPoint(QPointF widgetPoint) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refreshMagnifier();
  void stopMagnifier();
  void confirm();
  void quickCopy();
  void updateCursor(Handle handle);
  void paintFrame(class QPainter& painter);
  void paintSelecting(class QPainter& painter);
  void paintAdjusting(class QPainter& painter);
  void paintDimming(class QPainter& painter, const std::optional<QRectF>& hole);
  void paintSizeLabel(class QPainter& painter, const QRectF& rect);
  void paintText(class QPainter& painter, const QString& text, QPointF viewBottomLeft, const QFont& font,
                 const QColor& color);

  QRectF screenFrame_;
  core::Scheduler& scheduler_;
  QImage screenImage_;
  bool paintScreenImage_ = false;

  std::optional<QRectF> frameRect_;
  bool isFrameMode_ = false;
  std::optional<QPointF> startPoint_;
  std::optional<QRectF> currentRect_;
  bool completed_ = false;
  Mode mode_ = Mode::selecting;
  Handle activeHandle_ = Handle::none;
  std::optional<QPointF> dragStartPoint_;
  std::optional<QRectF> dragStartRect_;
  bool tooSmall_ = false;
  bool hoverConfirm_ = false;
  bool hoverCopy_ = false;
  std::optional<QPointF> cursorPos_;
  core::TimerHandle magnifierTimer_;
  QImage magnifierImage_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace rollagram::overlays
