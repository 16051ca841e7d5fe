#include "editor/image_history.h"

#include <cstring>

namespace rollagram::editor {

void writePixels(QImage& image, QPoint at, const QImage& pixels) {
  const QRect target = QRect(at, pixels.size()).intersected(image.rect());
  if (target.isEmpty() || pixels.format() != image.format() || image.depth() % 8 != 0) return;
  const size_t pixelBytes = size_t(image.depth() / 8);
  const size_t rowBytes = size_t(target.width()) * pixelBytes;
  const int dx = target.x() - at.x();
  const int dy = target.y() - at.y();
  for (int y = 0; y < target.height(); ++y) {
    std::memcpy(image.scanLine(target.y() + y) + size_t(target.x()) * pixelBytes,
                pixels.constScanLine(dy + y) + size_t(dx) * pixelBytes, rowBytes);
  }
}

void ImageHistory::checkpoint() {
  undo_.push_back({});
  redo_.clear();
}

void ImageHistory::record(Step& step, const QImage& image, const QRect& rect) {
  if (!step.whole.isNull()) return;
  // Only pixels not kept yet: the first change of a place is the one that holds its old pixels.
  const QRegion fresh = QRegion(rect.intersected(image.rect())).subtracted(step.covered);
  for (const QRect& part : fresh) step.pieces.emplace_back(part, image.copy(part));
  step.covered += fresh;
}

void ImageHistory::aboutToChange(const QImage& image, const QRect& rect) {
  if (!undo_.empty()) record(undo_.back(), image, rect);
  if (!redo_.empty()) record(redo_.back(), image, rect);
}

void ImageHistory::replaced(QImage old) {
  std::vector<Step*> told;
  for (auto* side : {&undo_, &redo_}) {
    if (!side->empty() && side->back().whole.isNull()) told.push_back(&side->back());
  }
  for (size_t i = 0; i < told.size(); ++i) {
    Step& step = *told[i];
    // The last one takes `old` itself, so its pixels are copied only while something else uses them.
    QImage whole = i + 1 == told.size() ? std::move(old) : old;
    for (const auto& [rect, pixels] : step.pieces) writePixels(whole, rect.topLeft(), pixels);
    step = Step{whole, {}, {}};
  }
}

bool ImageHistory::step(std::vector<Step>& from, std::vector<Step>& to, QImage& image) {
  if (from.empty()) return false;
  Step next = std::move(from.back());
  from.pop_back();
  Step back;
  if (!next.whole.isNull()) {
    back.whole = std::exchange(image, next.whole);
  } else {
    back.covered = next.covered;
    back.pieces.reserve(next.pieces.size());
    for (const auto& [rect, pixels] : next.pieces) {
      back.pieces.emplace_back(rect, image.copy(rect));
      writePixels(image, rect.topLeft(), pixels);
    }
  }
  to.push_back(std::move(back));
  return true;
}

void ImageHistory::clear() {
  undo_.clear();
  redo_.clear();
}

qint64 ImageHistory::bytesHeld() const {
  qint64 total = 0;
  for (const auto* side : {&undo_, &redo_}) {
    for (const Step& step : *side) {
      total += step.whole.sizeInBytes();
      for (const auto& piece : step.pieces) total += piece.second.sizeInBytes();
    }
  }
  return total;
}

}  // namespace rollagram::editor
