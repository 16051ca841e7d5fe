#pragma once

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/scheduler.h"
#include "platform/window_system.h"

class QLabel;

namespace rollagram::overlays {

// Draws the red line of the recording border, just inside its own window (which lies outside
// the recorded region).
class BorderView : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The red frame around a region being recorded and a small panel with a red dot, the elapsed
// time and a stop button.
class FrameStrips;

class RecordingOverlay {
 public:
  explicit RecordingOverlay(platform::WindowSystem& windowSystem);
  ~RecordingOverlay();
  RecordingOverlay(const RecordingOverlay&) = delete;
  RecordingOverlay& operator=(const RecordingOverlay&) = delete;

  std::function<void()> onStop;

  // `maxDurationSeconds` only fills the first time text ("00:00 / 00:15").
  void showIndicator(double maxDurationSeconds, std::function<void()> stop);
  // The frame around `region` (global bottom-left points). It covers no pixel of the region and
  // lets all input through.
  void showBorder(QRectF region);
  void stopClicked();
  // The recording flow's elapsed-time timer, cancelled by dismiss().
  void setTimer(core::TimerHandle timer) { timer_ = std::move(timer); }
  void setTimeText(const QString& text);
  void dismiss();

  QWidget* borderWindow() const { return borderWindow_.data(); }
  QWidget* indicatorPanel() const { return indicatorPanel_.data(); }
  QString timeText() const;

 private:
  platform::WindowSystem& windowSystem_;
  std::unique_ptr<FrameStrips> borderStrips_;  // the border where the compositor places windows
  QPointer<QWidget> borderWindow_;
  QPointer<QWidget> indicatorPanel_;
  QPointer<QLabel> timeLabel_;
  core::TimerHandle timer_;
};

}  // namespace rollagram::overlays
