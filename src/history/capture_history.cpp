#include "history/capture_history.h"

#include <QUuid>
#include <algorithm>

#include "core/log.h"
#include "core/png_writer.h"

namespace rollagram::history {

namespace {

constexpr int kThumbnailSide = 400;

// The thumbnail as PNG bytes with alpha; empty when it cannot be made.
QByteArray encodeThumbnail(const QImage& image) {
  const QSize size = thumbnailSize(image.size());
  if (size.isEmpty()) return {};
  const QRect source = thumbnailSource(image.size());
  QImage thumbnail =
      (source.size() == image.size() ? image : image.copy(source)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (size != thumbnail.size()) thumbnail = thumbnail.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (thumbnail.isNull()) return {};
  return core::pngBytes(thumbnail);
}

}  // namespace

QString captureTypeText(CaptureType type) {
  switch (type) {
    case CaptureType::scrolling:
      return QStringLiteral("Scrolling");
    case CaptureType::region:
      return QStringLiteral("Region");
    case CaptureType::ocr:
      return QStringLiteral("OCR");
  }
  return {};
}

QRect thumbnailSource(QSize pixelSize) {
  return {0, 0, pixelSize.width(), std::min(pixelSize.height(), std::max(pixelSize.width(), 0))};
}

QSize thumbnailSize(QSize pixelSize) {
  const QSize source = thumbnailSource(pixelSize).size();
  const qint64 width = source.width(), height = source.height();
  if (width <= 0 || height <= 0) return {0, 0};
  const qint64 longest = std::max(width, height);
  if (longest <= kThumbnailSide) return source;
  // Integer arithmetic: the long side comes out exactly 400, where 539 × (400.0 / 539) gives 399.
  return {int(width * kThumbnailSide / longest), int(height * kThumbnailSide / longest)};
}

QString relativeTimeText(std::chrono::seconds age) {
  const qint64 seconds = age.count();
  if (seconds < 60) return QStringLiteral("Just now");
  if (seconds < 3600) return QStringLiteral("%1m ago").arg(seconds / 60);
  if (seconds < 86400) return QStringLiteral("%1h ago").arg(seconds / 3600);
  return QStringLiteral("%1d ago").arg(seconds / 86400);
}

CaptureHistory& CaptureHistory::shared() {
  static CaptureHistory history(openDefaultHistoryFolder());
  return history;
}

CaptureHistory::CaptureHistory(PrivateFolder folder, Clock clock)
    : folder_(std::move(folder)),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); })) {
  if (!folder_.isOpen()) {
    core::Log::system(
        QStringLiteral("[rollagram] history: not using folder %1: %2").arg(folder_.path(), folder_.refusal()));
  }
}

CaptureHistory::CaptureHistory(const QString& storageDir, Clock clock)
    : CaptureHistory(PrivateFolder::open(storageDir), std::move(clock)) {}

void CaptureHistory::add(const QImage& image, CaptureType type) {
  CaptureHistoryItem entry;
  entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  entry.image = image;
  entry.type = type;
  entry.dimensions = QStringLiteral("%1×%2").arg(image.width()).arg(image.height());
  // Scaling and encoding touch nothing shared, so they stay outside the lock.
  const QByteArray png = folder_.isOpen() ? encodeThumbnail(image) : QByteArray();

  // The list and the files change together under the lock, so a clear() or an eviction running
  // beside this add can never leave a file without an entry.
  std::lock_guard lock(mutex_);
  // Stamped under the lock, so the list stays newest first by time as well as by order.
  entry.timestamp = clock_();
  items_.insert(items_.begin(), entry);
  if (int(items_.size()) > maxItems) {
    folder_.removeFile(thumbnailFileName(items_.back().id));
    items_.pop_back();
  }
  if (!png.isEmpty()) folder_.writeFile(thumbnailFileName(entry.id), png);
}

void CaptureHistory::clear() {
  std::lock_guard lock(mutex_);
  for (const CaptureHistoryItem& entry : items_) folder_.removeFile(thumbnailFileName(entry.id));
  items_.clear();
}

std::vector<CaptureHistoryItem> CaptureHistory::items() const {
  std::lock_guard lock(mutex_);
  return items_;
}

std::optional<CaptureHistoryItem> CaptureHistory::item(int index) const {
  std::lock_guard lock(mutex_);
  if (index < 0 || index >= int(items_.size())) return std::nullopt;
  return items_[size_t(index)];
}

int CaptureHistory::count() const {
  std::lock_guard lock(mutex_);
  return int(items_.size());
}

QString CaptureHistory::relativeTimeText(TimePoint timestamp) const {
  return history::relativeTimeText(std::chrono::duration_cast<std::chrono::seconds>(clock_() - timestamp));
}

QImage CaptureHistory::loadThumbnail(const QString& id) const {
  const QByteArray data = folder_.readFile(thumbnailFileName(id));
  if (data.isEmpty()) return {};
  return QImage::fromData(data, "png");
}

}  // namespace rollagram::history
