#include "editor/image_history.h"

#include <QPainter>
#include <cstring>

namespace rollagram::editor {

QRect differingRect(const QImage& a, const QImage& b) {
  const int width = a.width();
  int top = -1;
  int bottom = -1;
  int left = width;
  int right = -1;
  const int pixelBytes = a.depth() / 8;
  for (int y = 0; y < a.height(); ++y) {
    const uchar* ra = a.constScanLine(y);
    const uchar* rb = b.constScanLine(y);
    if (ra == rb || std::memcmp(ra, rb, size_t(width) * size_t(pixelBytes)) == 0) continue;
    if (top < 0) top = y;
    bottom = y;
    int x = 0;
    while (x < left && std::memcmp(ra + x * pixelBytes, rb + x * pixelBytes, size_t(pixelBytes)) == 0) ++x;
    left = std::min(left, x);
    x = width - 1;
    while (x > right && std::memcmp(ra + x * pixelBytes, rb + x * pixelBytes, size_t(pixelBytes)) == 0) --x;
    right = std::max(right, x);
  }
  if (top < 0) return {};
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

void ImageHistory::push(const QImage& image) {
  if (!entries_.empty()) {
    Entry& top = entries_.back();
    const QImage& older = top.whole;
    if (!older.isNull() && !image.isNull() && older.size() == image.size() && older.format() == image.format() &&
        older.depth() % 8 == 0) {
      const QRect region = differingRect(older, image);
      // Keep it whole when most of it changed: a patch would save little.
      if (qint64(region.width()) * region.height() * 2 < qint64(older.width()) * older.height()) {
        top.region = region;
        top.patch = region.isEmpty() ? QImage() : older.copy(region);
        top.whole = QImage();
      }
    }
  }
  entries_.push_back({image, {}, {}});
}

QImage ImageHistory::pop() {
  if (entries_.empty()) return {};
  QImage newest = entries_.back().whole;
  entries_.pop_back();
  if (!entries_.empty() && entries_.back().whole.isNull()) {
    Entry& below = entries_.back();
    // An unchanged image below shares the newest one's pixels.
    QImage rebuilt = below.region.isEmpty() ? newest : newest.copy();
    if (!below.region.isEmpty()) {
      const int pixelBytes = rebuilt.depth() / 8;
      for (int y = 0; y < below.region.height(); ++y) {
        std::memcpy(rebuilt.scanLine(below.region.y() + y) + below.region.x() * pixelBytes,
                    below.patch.constScanLine(y), size_t(below.region.width()) * size_t(pixelBytes));
      }
    }
    below.whole = rebuilt;
    below.patch = QImage();
    below.region = QRect();
  }
  return newest;
}

qint64 ImageHistory::bytesHeld() const {
  qint64 total = 0;
  for (const Entry& e : entries_) total += e.whole.isNull() ? e.patch.sizeInBytes() : e.whole.sizeInBytes();
  return total;
}

}  // namespace rollagram::editor
