#include <gtest/gtest.h>

#include <QFile>
#include <QUuid>

#include "history/capture_history.h"
#include "history_fixture.h"

namespace rollagram::history {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;
using testing::sizedImage;

class CaptureHistoryTest : public ::testing::Test {
 protected:
  QTemporaryDir root;
  QString folder = root.path() + "/rollagram_history";
  ManualClock clock;
  CaptureHistory history{folder, clock.clock()};
};

TEST_F(CaptureHistoryTest, EntryRecordsIdTimeTypeAndDimensions) {
  ASSERT_TRUE(history.storageUsable());
  const QImage image = sizedImage(1280, 720);
  history.add(image, CaptureType::scrolling);
  clock.advance(5s);
  history.add(sizedImage(30, 20), CaptureType::region);

  const auto items = history.items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].dimensions, QStringLiteral("1280×720"));
  EXPECT_EQ(items[1].type, CaptureType::scrolling);
  EXPECT_EQ(items[1].image, image);
  EXPECT_EQ(items[0].dimensions, QStringLiteral("30×20"));
  EXPECT_EQ(items[0].timestamp - items[1].timestamp, 5s);
  EXPECT_FALSE(QUuid::fromString(items[0].id).isNull()) << items[0].id.toStdString();
  EXPECT_NE(items[0].id, items[1].id);
  EXPECT_EQ(testing::pngFiles(folder), testing::expectedFiles(items));
}

TEST_F(CaptureHistoryTest, EleventhCaptureDropsTheOldestEntryAndItsFile) {
  for (int i = 1; i <= 11; ++i) history.add(sizedImage(i, 10), CaptureType::region);

  const auto items = history.items();
  ASSERT_EQ(items.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(items[size_t(i)].dimensions, QStringLiteral("%1×10").arg(11 - i)) << i;
  // The oldest (1×10) is gone from the list and its thumbnail from the folder; the rest stay.
  EXPECT_EQ(testing::pngFiles(folder), testing::expectedFiles(items));
}

TEST_F(CaptureHistoryTest, ClearRemovesEntriesAndFilesAndGoesOnPastAMissingFile) {
  for (int i = 0; i < 3; ++i) history.add(sizedImage(50, 50), CaptureType::region);
  const auto items = history.items();
  ASSERT_TRUE(QFile::remove(folder + "/" + CaptureHistory::thumbnailFileName(items[1].id)));
  QFile unrelated(folder + "/notes.txt");
  ASSERT_TRUE(unrelated.open(QIODevice::WriteOnly));
  unrelated.close();

  history.clear();
  EXPECT_EQ(history.count(), 0);
  EXPECT_TRUE(testing::pngFiles(folder).isEmpty());
  EXPECT_TRUE(QFile::exists(folder + "/notes.txt"));  // only the history's own files go
  history.clear();                                    // clearing an empty history is harmless
  EXPECT_EQ(history.count(), 0);
}

TEST_F(CaptureHistoryTest, ItemOutsideTheListIsNothing) {
  history.add(sizedImage(10, 10), CaptureType::region);
  EXPECT_TRUE(history.item(0).has_value());
  EXPECT_FALSE(history.item(-1).has_value());
  EXPECT_FALSE(history.item(1).has_value());
}

struct ThumbnailCase {
  QSize image;
  QSize thumbnail;
  bool stored;  // false: a side of 0, so no file
};

TEST_F(CaptureHistoryTest, ThumbnailSizes) {
  const ThumbnailCase cases[] = {
      {{4000, 1000}, {400, 100}, true},                                  // wide: long side 400
      {{1000, 4000}, {400, 400}, true},                                  // tall: its top square
      {{100, 50}, {100, 50}, true},                                      // small images are stored unscaled
      {{400, 400}, {400, 400}, true},                                    // exactly the bound
      {{401, 401}, {400, 400}, true},   {{800, 601}, {400, 300}, true},  // 300.5 truncated
      {{539, 100}, {400, 74}, true},     // long side exactly 400 even where the float ratio rounds down
      {{4001, 1}, {400, 0}, false},      // short side truncates to 0: entry kept, no file
      {{300, 70000}, {300, 300}, true},  // a long scrolling capture: its top, not a sliver of the whole
  };
  for (const ThumbnailCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.image.width() << "x" << c.image.height());
    EXPECT_EQ(thumbnailSize(c.image), c.thumbnail);

    QImage image = sizedImage(c.image.width(), c.image.height(), QColor(200, 30, 30, 128));
    history.add(image, CaptureType::region);
    const CaptureHistoryItem item = *history.item(0);
    const QString file = folder + "/" + CaptureHistory::thumbnailFileName(item.id);
    if (!c.stored) {
      EXPECT_FALSE(QFile::exists(file));
      EXPECT_EQ(item.dimensions, QStringLiteral("%1×%2").arg(c.image.width()).arg(c.image.height()));
      continue;
    }
    QImage stored(file, "png");
    ASSERT_FALSE(stored.isNull());
    EXPECT_EQ(stored.size(), c.thumbnail);
    EXPECT_TRUE(stored.hasAlphaChannel());
    EXPECT_NEAR(qAlpha(stored.pixel(0, 0)), 128, 1);
    EXPECT_EQ(history.loadThumbnail(item.id).size(), c.thumbnail);
    EXPECT_EQ(QFile::permissions(file) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
  }
}

TEST(RelativeTime, Table) {
  const struct {
    std::chrono::milliseconds age;
    const char* text;
  } cases[] = {
      {0ms, "Just now"}, {59s, "Just now"},   {59999ms, "Just now"}, {-5s, "Just now"},
      {60s, "1m ago"},   {119s, "1m ago"},    {300s, "5m ago"},      {3599s, "59m ago"},
      {3600s, "1h ago"}, {86399s, "23h ago"}, {86400s, "1d ago"},    {86400s * 12 + 7s, "12d ago"},
  };
  ManualClock clock;
  QTemporaryDir root;
  CaptureHistory history(root.path() + "/h", clock.clock());
  for (const auto& c : cases) {
    const TimePoint then = *clock.now - c.age;
    EXPECT_EQ(history.relativeTimeText(then), QString::fromUtf8(c.text)) << c.age.count() << " ms";
  }
}

}  // namespace
}  // namespace rollagram::history
