#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/wayland/portal/portal_cast_capture.h"

// The portal's screen cast shows a whole monitor where it lies in the layout; a region is cut
// from it by the monitor's place, and what lies beyond the monitor is black.

namespace rollagram::platform::wayland {
namespace {

// Each pixel a colour of its own place, so that a shifted cut shows.
QImage numbered(QSize size, int blockSize = 1) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      const int bx = x / blockSize;
      const int by = y / blockSize;
      image.setPixel(x, y, qRgb(bx & 0xff, by & 0xff, (bx * 7 + by * 3) & 0xff));
    }
  }
  return image;
}

TEST(PortalCastRegion, TheRegionIsCutByTheMonitorsPlace) {
  const QImage monitor = numbered(QSize(200, 120));
  const PortalCastSession::Stream right{.node = 1, .area = QRect(1280, 0, 200, 120)};
  struct Case {
    const char* name;
    QRect region;
    QRect inMonitor;  // the part of the picture expected at the region's top left
  };
  for (const Case& c :
       {Case{"inside", QRect(1290, 7, 31, 17), QRect(10, 7, 31, 17)},
        Case{"reaching off its right and bottom", QRect(1450, 100, 60, 40), QRect(170, 100, 30, 20)},
        Case{"reaching off its left, onto another monitor", QRect(1270, 0, 20, 5), QRect(0, 0, 10, 5)}}) {
    SCOPED_TRACE(c.name);
    const QImage cut = regionOfMonitor(monitor, right, c.region);
    ASSERT_EQ(cut.size(), c.region.size());
    const QPoint at = c.inMonitor.topLeft() + right.area.topLeft() - c.region.topLeft();
    EXPECT_TRUE(cut.copy(QRect(at, c.inMonitor.size())) == monitor.copy(c.inMonitor));
    // Everything else is black.
    QImage rest = cut.convertToFormat(QImage::Format_RGB32);
    QPainter(&rest).fillRect(QRect(at, c.inMonitor.size()), Qt::black);
    QImage black(rest.size(), QImage::Format_RGB32);
    black.fill(Qt::black);
    EXPECT_TRUE(rest == black);
  }
}

TEST(PortalCastRegion, APictureOfAScaledMonitorIsBroughtToTheMonitorsSize) {
  // A monitor at scale 2 sends pictures twice its size in layout pixels.
  const QImage twice = numbered(QSize(400, 240), 2);
  const PortalCastSession::Stream stream{.node = 1, .area = QRect(0, 0, 200, 120)};
  const QImage cut = regionOfMonitor(twice, stream, QRect(20, 10, 40, 30));
  EXPECT_TRUE(cut.convertToFormat(QImage::Format_RGB32) ==
              numbered(QSize(200, 120)).copy(20, 10, 40, 30).convertToFormat(QImage::Format_RGB32));
}

}  // namespace
}  // namespace rollagram::platform::wayland
