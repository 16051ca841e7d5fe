#pragma once

#include <QImage>
#include <QRect>
#include <vector>

namespace rollagram::editor {

// A stack of whole images that keeps only the newest one whole: each older image of the same size
// is stored as the rectangle in which it differs from the image above it. Popping gives back
// exactly the images pushed, while a tall image edited in small places costs little per step.
class ImageHistory {
 public:
  void push(const QImage& image);
  // The newest image; null when empty.
  QImage pop();
  void clear() { entries_.clear(); }
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  // Bytes of pixel data held (shared data counted as if it were not).
  qint64 bytesHeld() const;

 private:
  struct Entry {
    QImage whole;  // set for the newest entry and for entries that could not be reduced
    QRect region;  // otherwise: where this image differs from the one above it...
    QImage patch;  // ...and its pixels there
  };
  std::vector<Entry> entries_;
};

// The smallest rectangle outside which the two images of equal size and format are identical;
// empty when they are the same.
QRect differingRect(const QImage& a, const QImage& b);

}  // namespace rollagram::editor
