#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <functional>

#include "platform/wayland/portal/portal_screen_grabber.h"

// The screenshot portal names a file it wrote; what is read must be that picture and nothing a
// link or another user put in its place.

namespace rollagram::platform::wayland {
namespace {

TEST(PortalPicture, OnlyARegularImageFileOfThisUsersIsRead) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage picture(7, 5, QImage::Format_RGB32);
  picture.fill(0xff336699u);
  const QString own = dir.filePath(QStringLiteral("own.png"));
  ASSERT_TRUE(picture.save(own));

  struct Case {
    const char* name;
    std::function<QString()> make;
    const char* refusal;  // nullptr: read
  };
  const Case cases[] = {
      {"our own picture", [&] { return own; }, nullptr},
      {"a link to it",
       [&] {
         const QString link = dir.filePath(QStringLiteral("link.png"));
         QFile::link(own, link);
         return link;
       },
       "cannot open"},
      {"a FIFO",
       [&] {
         const QString fifo = dir.filePath(QStringLiteral("fifo.png"));
         mkfifo(QFile::encodeName(fifo).constData(), 0600);
         return fifo;
       },
       "not a file of this user's"},
      {"not an image",
       [&] {
         const QString text = dir.filePath(QStringLiteral("text.png"));
         QFile file(text);
         if (file.open(QIODevice::WriteOnly)) file.write("hello");
         return text;
       },
       "not an image"},
      {"missing", [&] { return dir.filePath(QStringLiteral("missing.png")); }, "cannot open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString error;
    const QImage read = readOwnPicture(c.make(), qint64(1) << 20, &error);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(error.isEmpty()) << error.toStdString();
      EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), picture);
    } else {
      EXPECT_TRUE(read.isNull());
      EXPECT_TRUE(error.contains(QLatin1String(c.refusal))) << error.toStdString();
    }
  }

  QString error;
  EXPECT_TRUE(readOwnPicture(own, 10, &error).isNull()) << "larger than the limit";
  EXPECT_FALSE(error.isEmpty());

  if (geteuid() == 0) {
    const QString theirs = dir.filePath(QStringLiteral("theirs.png"));
    ASSERT_TRUE(picture.save(theirs));
    ASSERT_EQ(chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    error.clear();
    EXPECT_TRUE(readOwnPicture(theirs, qint64(1) << 20, &error).isNull()) << "another user's file";
    EXPECT_TRUE(error.contains(QLatin1String("not a file of this user's"))) << error.toStdString();
  }
}

}  // namespace
}  // namespace rollagram::platform::wayland
