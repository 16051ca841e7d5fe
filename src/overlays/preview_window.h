#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>
#include <memory>
#include <optional>

#include "platform/window_system.h"

class QLabel;

namespace rollagram::overlays {

// A small always-on-top window with a down-scaled copy of the latest frame of a scrolling capture
// and the number of frames seen. It sits in the first screen corner that stays clear of the
// captured region, so it never appears in the frames.
class PreviewWindow {
 public:
  // `region`: the captured region in global bottom-left points (nothing: the bottom-right corner).
  // `stopKeys`: the binding that stops the capture, as the user knows it ("Ctrl+Shift+1").
  explicit PreviewWindow(platform::WindowSystem& windowSystem, std::optional<QRectF> region = std::nullopt,
                         QString stopKeys = QStringLiteral("Esc"));
  ~PreviewWindow();
  PreviewWindow(const PreviewWindow&) = delete;
  PreviewWindow& operator=(const PreviewWindow&) = delete;

  void show();
  void close();
  // Counts the image and redraws the preview for images 1, 2, 3, 6, 9, …
  void update(const QImage& image);

  // Replaces the status line (for example while the result is stitched).
  void setLabelText(const QString& text);

  int frameCount() const { return frameCount_; }
  // The status line as given; a pictograph at its start is shown as a drawn icon.
  QString labelText() const { return labelText_; }
  // The last drawn preview image (at most 480 pixels on a side).
  QImage previewImage() const { return previewImage_; }

  QWidget* window() const { return window_.get(); }

 private:
  platform::WindowSystem& windowSystem_;
  std::unique_ptr<QWidget> window_;
  // Where it was put: a Wayland client is not told where its window is.
  QRect placed_;
  QLabel* imageView_ = nullptr;
  QLabel* iconView_ = nullptr;
  QLabel* label_ = nullptr;
  QString labelText_;
  int frameCount_ = 0;
  QImage previewImage_;
  QString stopKeys_;
};

}  // namespace rollagram::overlays
