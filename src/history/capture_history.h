#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "history/private_folder.h"

namespace rollagram::history {

// The kind of capture; its text doubles as the label in the menu.
enum class CaptureType { scrolling, region, ocr };
QString captureTypeText(CaptureType type);

using TimePoint = std::chrono::system_clock::time_point;

struct CaptureHistoryItem {
  QString id;  // a UUID; also the thumbnail's file name without ".png"
  QImage image;
  TimePoint timestamp;
  CaptureType type = CaptureType::region;
  QString dimensions;  // "1280×720"
};

// The part of an image its thumbnail shows: all of it, or for an image taller than wide its top
// square (a long scrolling capture is recognised by its top, not by a sliver of the whole).
QRect thumbnailSource(QSize pixelSize);
// The stored thumbnail's size: that part at most 400 pixels on each side, aspect kept, never
// enlarged, each side truncated (a side may come out 0, and then no thumbnail is stored).
QSize thumbnailSize(QSize pixelSize);
// "Just now", "5m ago", "3h ago", "2d ago" for an age in whole seconds.
QString relativeTimeText(std::chrono::seconds age);

// The most recent image results of this process, newest first, with a PNG thumbnail of each in a
// private folder. Every access to the list is serialized: add() runs on a background pool while
// the menu is rebuilt on the main thread.
class CaptureHistory {
 public:
  using Clock = std::function<TimePoint()>;
  static constexpr int maxItems = 10;

  // The process-wide history in the default folder, made on first use.
  static CaptureHistory& shared();

  // A folder that is refused leaves the history working in memory only; the refusal is logged once.
  explicit CaptureHistory(PrivateFolder folder, Clock clock = {});
  explicit CaptureHistory(const QString& storageDir, Clock clock = {});
  CaptureHistory(const CaptureHistory&) = delete;
  CaptureHistory& operator=(const CaptureHistory&) = delete;

  // Records an entry at the front and stores its thumbnail; the eleventh entry pushes out the
  // oldest, thumbnail file included. A thumbnail that cannot be made or written is skipped quietly.
  void add(const QImage& image, CaptureType type);
  // Removes every entry and its thumbnail file; files that will not go are skipped.
  void clear();

  std::vector<CaptureHistoryItem> items() const;
  std::optional<CaptureHistoryItem> item(int index) const;
  int count() const;

  // The age of timestamp on this history's clock, as relativeTimeText(age).
  QString relativeTimeText(TimePoint timestamp) const;
  // The entry's stored thumbnail read back from its file; null when missing or unreadable.
  QImage loadThumbnail(const QString& id) const;

  QString storageDir() const { return folder_.path(); }
  bool storageUsable() const { return folder_.isOpen(); }
  static QString thumbnailFileName(const QString& id) { return id + QStringLiteral(".png"); }

 private:
  const PrivateFolder folder_;
  const Clock clock_;
  mutable std::mutex mutex_;  // guards items_ and the thumbnail files
  std::vector<CaptureHistoryItem> items_;
};

}  // namespace rollagram::history
