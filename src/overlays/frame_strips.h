#pragma once

#include <QPainter>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/window_system.h"

namespace rollagram::overlays {

// A frame around a region made of four strips that lie wholly outside it, for compositors that
// place our windows (Wayland): pictures on the compositor's overlay layer where it has one (above
// panels, never taking input), else windows of ours. Nothing of ours covers the region, so the
// application under it gets every pointer event whatever the toolkit does with input regions,
// and no pixel of ours can be in a frame read from the region.
class FrameStrips {
 public:
  // Paints the frame in top-left screen pixels; each window shows its own part.
  using Paint = std::function<void(QPainter&)>;

  // `region` in top-left screen pixels; the strips are `width` pixels wide.
  FrameStrips(platform::WindowSystem& windowSystem, const QRect& region, int width, Paint paint);
  ~FrameStrips();
  FrameStrips(const FrameStrips&) = delete;
  FrameStrips& operator=(const FrameStrips&) = delete;

  void setVisible(bool visible);
  // The strips' windows; none when the strips are overlay pictures.
  std::vector<QWidget*> windows() const;

 private:
  std::vector<std::unique_ptr<platform::OverlayPicture>> pictures_;
  std::vector<QPointer<QWidget>> windows_;
};

}  // namespace rollagram::overlays
