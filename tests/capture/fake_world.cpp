#include "capture/fake_world.h"

namespace rollagram::testing {

QImage numberedRows(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < height; ++y) {
    const QRgb colour = qRgb(y & 0xff, (y >> 8) & 0xff, 0x5a);
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    std::fill(line, line + width, colour);
  }
  return image;
}

int rowAt(const QImage& image, int x, int y) {
  const QRgb pixel = image.pixel(x, y);
  if (qBlue(pixel) != 0x5a) return -1;
  return qRed(pixel) | (qGreen(pixel) << 8);
}

platform::fake::WindowSpec scrollableWindow(QRect bounds, int contentHeight, std::int32_t pid, int headerHeight) {
  platform::fake::WindowSpec spec;
  spec.bounds = bounds;
  spec.pid = pid;
  spec.identifier = QStringLiteral("reader");
  spec.title = QStringLiteral("A long document");
  platform::fake::ScrollableContent content;
  content.content = numberedRows(bounds.width(), contentHeight);
  if (headerHeight > 0) {
    content.header = QImage(bounds.width(), headerHeight, QImage::Format_ARGB32_Premultiplied);
    content.header.fill(QColor(200, 30, 30));
  }
  spec.scrollable = content;
  return spec;
}

}  // namespace rollagram::testing
