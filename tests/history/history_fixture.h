#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "history/capture_history.h"

namespace rollagram::history::testing {

// An image whose size says which capture it was.
inline QImage sizedImage(int width, int height, QColor colour = QColor(40, 120, 200)) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

// A clock the test moves by hand.
struct ManualClock {
  std::shared_ptr<TimePoint> now =
      std::make_shared<TimePoint>(std::chrono::sys_days{std::chrono::year{2026} / 12 / 16});
  CaptureHistory::Clock clock() const {
    return [now = now] { return *now; };
  }
  void advance(std::chrono::milliseconds by) { *now += by; }
};

// The thumbnail files in a folder, sorted.
inline QStringList pngFiles(const QString& folder) {
  QStringList files = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files | QDir::System | QDir::Hidden);
  files.sort();
  return files;
}

inline QStringList expectedFiles(const std::vector<CaptureHistoryItem>& items) {
  QStringList files;
  for (const CaptureHistoryItem& item : items) files << CaptureHistory::thumbnailFileName(item.id);
  files.sort();
  return files;
}

}  // namespace rollagram::history::testing
