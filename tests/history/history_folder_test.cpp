#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <functional>

#include "core/log.h"
#include "history/capture_history.h"
#include "history_fixture.h"

namespace rollagram::history {
namespace {

using testing::pngFiles;
using testing::sizedImage;

mode_t modeOf(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

bool writeText(const QString& path, const QByteArray& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

class HistoryFolderTest : public ::testing::Test {
 protected:
  QTemporaryDir root;
  QString path = root.path() + "/rollagram_history";
  QString elsewhere = root.path() + "/elsewhere";
  void SetUp() override { ASSERT_TRUE(QDir().mkpath(elsewhere)); }
};

TEST_F(HistoryFolderTest, MissingFolderAndParentsAreCreatedPrivateWhateverTheUmask) {
  const QString nested = root.path() + "/a/b/rollagram_history";
  const mode_t saved = ::umask(0);
  core::Log::Capture log;
  CaptureHistory history(nested);
  ::umask(saved);

  EXPECT_TRUE(history.storageUsable());
  EXPECT_EQ(modeOf(nested), 0700u);
  EXPECT_EQ(modeOf(root.path() + "/a"), 0700u);
  EXPECT_TRUE(log.texts().empty());
  history.add(sizedImage(20, 10), CaptureType::region);
  EXPECT_EQ(pngFiles(nested).size(), 1);
  EXPECT_EQ(modeOf(nested + "/" + pngFiles(nested).first()), 0600u);
}

TEST_F(HistoryFolderTest, OwnFolderOthersCanReadIsNarrowedTo0700) {
  ASSERT_TRUE(QDir().mkdir(path));
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
  CaptureHistory history(path);
  EXPECT_TRUE(history.storageUsable());
  EXPECT_EQ(modeOf(path), 0700u);
}

using Plant = std::function<bool(const QString& path, const QString& elsewhere)>;

// Plants something unsafe at the history's path and checks the folder is refused with one log
// line and nothing is ever written there (or through it).
void expectRefused(const Plant& plant, const char* reason) {
  QTemporaryDir caseRoot;
  const QString target = caseRoot.path() + "/rollagram_history";
  const QString other = caseRoot.path() + "/elsewhere";
  ASSERT_TRUE(QDir().mkdir(other));
  ASSERT_TRUE(plant(target, other));
  const mode_t modeBefore = modeOf(target);

  core::Log::Capture log;
  CaptureHistory history(target);
  EXPECT_FALSE(history.storageUsable());
  ASSERT_EQ(log.texts().size(), 1u);
  EXPECT_EQ(log.texts()[0], core::format("[rollagram] history: not using folder %s: %s", qPrintable(target), reason));

  history.add(sizedImage(40, 30), CaptureType::scrolling);
  EXPECT_EQ(history.count(), 1);  // the list still works, in memory
  EXPECT_TRUE(history.loadThumbnail(history.items()[0].id).isNull());
  EXPECT_TRUE(QDir(other).isEmpty()) << "wrote through the planted link";
  EXPECT_EQ(modeOf(target), modeBefore) << "changed a folder it refused";
  if (QFileInfo(target).isDir() && !QFileInfo(target).isSymLink()) {
    EXPECT_TRUE(pngFiles(target).isEmpty());
  }
  history.clear();
  EXPECT_EQ(log.texts().size(), 1u);
}

bool makeFolder(const QString& path, mode_t mode) {
  return QDir().mkdir(path) && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

TEST(UnsafeHistoryFolder, IsNotUsedAndSaysWhyOnce) {
  const struct {
    const char* name;
    Plant plant;
    const char* reason;
  } cases[] = {
      {"symlink to a folder", [](const QString& p, const QString& e) { return QFile::link(e, p); },
       "is a symbolic link"},
      {"dangling symlink", [](const QString& p, const QString& e) { return QFile::link(e + "/missing", p); },
       "is a symbolic link"},
      {"file at the path", [](const QString& p, const QString&) { return writeText(p, "mine"); }, "is not a folder"},
      {"writable by others", [](const QString& p, const QString&) { return makeFolder(p, 0777); },
       "is writable by other users"},
      {"writable by the group", [](const QString& p, const QString&) { return makeFolder(p, 0770); },
       "is writable by other users"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectRefused(c.plant, c.reason);
  }
}

TEST(UnsafeHistoryFolder, AnotherUsersFolderIsNotUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user (uid 65534) needs root";
  expectRefused(
      [](const QString& p, const QString&) {
        return makeFolder(p, 0700) && ::chown(QFile::encodeName(p).constData(), 65534, 65534) == 0;
      },
      "belongs to another user");
}

TEST_F(HistoryFolderTest, PathReplacedAfterTheCheckStillWritesIntoTheCheckedFolder) {
  CaptureHistory history(path);
  ASSERT_TRUE(history.storageUsable());
  const QString moved = root.path() + "/moved";
  ASSERT_TRUE(QDir().rename(path, moved));
  ASSERT_TRUE(QFile::link(elsewhere, path));

  history.add(sizedImage(20, 20), CaptureType::region);
  EXPECT_TRUE(QDir(elsewhere).isEmpty());
  EXPECT_EQ(pngFiles(moved).size(), 1);
  EXPECT_FALSE(history.loadThumbnail(history.items()[0].id).isNull());
  history.clear();
  EXPECT_TRUE(pngFiles(moved).isEmpty());
}

// The environment the default folder is chosen from, restored afterwards.
class DefaultFolderTest : public HistoryFolderTest {
 protected:
  QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
  QByteArray savedTmp = qgetenv("TMPDIR");
  QString perUser = root.path() + "/rollagram-" + QString::number(::geteuid());
  void SetUp() override {
    HistoryFolderTest::SetUp();
    qputenv("TMPDIR", QFile::encodeName(root.path()));
  }
  void TearDown() override {
    restore("XDG_RUNTIME_DIR", savedRuntime);
    restore("TMPDIR", savedTmp);
  }
  static void restore(const char* name, const QByteArray& value) {
    if (value.isNull()) {
      qunsetenv(name);
    } else {
      qputenv(name, value);
    }
  }
};

TEST_F(DefaultFolderTest, RuntimeFolderWhenThereIsOneElsePrivateFolderInTemp) {
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(elsewhere));
  EXPECT_EQ(defaultHistoryFolder(), elsewhere + "/rollagram_history");
  PrivateFolder inRuntime = openDefaultHistoryFolder();
  EXPECT_TRUE(inRuntime.isOpen());
  EXPECT_EQ(modeOf(elsewhere + "/rollagram_history"), 0700u);

  for (const QByteArray& runtime : {QByteArray(), QFile::encodeName(root.path() + "/no-such-folder")}) {
    qputenv("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(defaultHistoryFolder(), perUser + "/rollagram_history");
  }
  qunsetenv("XDG_RUNTIME_DIR");
  PrivateFolder inTemp = openDefaultHistoryFolder();
  EXPECT_TRUE(inTemp.isOpen()) << inTemp.refusal().toStdString();
  EXPECT_EQ(modeOf(perUser), 0700u);
  EXPECT_EQ(modeOf(perUser + "/rollagram_history"), 0700u);
}

TEST_F(DefaultFolderTest, PlantedPerUserFolderInTempIsRefused) {
  qunsetenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(QFile::link(elsewhere, perUser));
  PrivateFolder folder = openDefaultHistoryFolder();
  EXPECT_FALSE(folder.isOpen());
  EXPECT_EQ(folder.path(), perUser);
  EXPECT_EQ(folder.refusal(), "is a symbolic link");
  EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

}  // namespace
}  // namespace rollagram::history
