#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>
#include <utility>
#include <vector>

namespace rollagram::editor {

// The steps back (undo) and forward (redo) from the image being edited. A step keeps only the
// pixels in which its image differs from the one above it; the newest steps of both sides are told
// against the edited image itself, which changes in place. So a tall image edited in small places
// costs the size of the edits per step, never a copy of the image, and undo and redo write back
// only those places. A step keeps a whole image only when the edited image was replaced by one
// of another size (a crop).
//
// Every change of the edited image goes through here first: aboutToChange() before changing
// pixels in place, replaced() after swapping the image for another.
class ImageHistory {
 public:
  // The edited image as it is now becomes a step to return to; the steps forward are forgotten.
  void checkpoint();
  // `rect` (stored pixels, top-left origin) of `image`, the edited image, is about to change.
  void aboutToChange(const QImage& image, const QRect& rect);
  // `old`, the edited image until now, was replaced by another one.
  void replaced(QImage old);
  // Turns `image` into the newest step back (or forward) and keeps what it was as a step the
  // other way. False when there is no such step.
  bool undo(QImage& image) { return step(undo_, redo_, image); }
  bool redo(QImage& image) { return step(redo_, undo_, image); }
  void clear();

  size_t undoDepth() const { return undo_.size(); }
  size_t redoDepth() const { return redo_.size(); }
  // Bytes of pixel data the steps hold (shared data counted as if it were not).
  qint64 bytesHeld() const;

 private:
  struct Step {
    QImage whole;                                  // the step's image, when it was replaced
    QRegion covered;                               // otherwise: where it differs from the image above,
    std::vector<std::pair<QRect, QImage>> pieces;  // and its pixels there, in rectangles that do not overlap
  };
  static void record(Step& step, const QImage& image, const QRect& rect);
  static bool step(std::vector<Step>& from, std::vector<Step>& to, QImage& image);

  std::vector<Step> undo_;
  std::vector<Step> redo_;
};

// Copies `pixels` into `image` (same format) with its top-left pixel at `at`.
void writePixels(QImage& image, QPoint at, const QImage& pixels);

}  // namespace rollagram::editor
