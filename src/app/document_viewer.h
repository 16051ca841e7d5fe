#pragma once

#include <QImage>
#include <QRect>
#include <QScrollArea>
#include <QSize>

namespace rollagram::app {

// A plain window that shows a tall image in a scroll area and scrolls like ordinary desktop
// applications: 100 pixels per wheel click, a viewport's height per Page Down, one wheel step per
// Down Arrow. The demo captures it, and the whole-program tests drive it on their own X server.
class DocumentViewer : public QScrollArea {
 public:
  // `viewport` is the visible part of the document in pixels; the window adds the scroll bar.
  DocumentViewer(const QImage& document, QSize viewport);

  static constexpr int kPixelsPerWheelClick = 100;

  // The visible document area in top-left screen pixels (valid once the window is shown).
  QRect viewportOnScreen() const;
};

}  // namespace rollagram::app
