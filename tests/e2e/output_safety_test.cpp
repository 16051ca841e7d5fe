// Where the built program writes its images, and what it does when it cannot: every case ends
// with exit status 1 and one line on standard error naming the reason, and leaves nothing behind
// (no partial file, no file reached through someone else's link).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace rollagram::e2e {
namespace {

struct ShellRun {
  int status = -1;
  QString err;
};

// The program under bash, so that the cases can redirect, limit and namespace it as a shell does.
ShellRun shell(const QString& script) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("R"), QStringLiteral(ROLLAGRAM_BINARY));
  env.remove(QStringLiteral("DISPLAY"));
  process.setProcessEnvironment(env);
  process.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
  process.waitForFinished(60000);
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardError())};
}

class OutputSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Noise compresses badly: a few hundred KB in any format.
    QImage frame(320, 400, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < frame.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(frame.scanLine(y));
      for (int x = 0; x < frame.width(); ++x) row[x] = 0xff000000u | random.generate();
    }
    frame_ = dir_.filePath(QStringLiteral("frame.png"));
    ASSERT_TRUE(frame.save(frame_));
  }
  QString stitchTo(const QString& output) const {
    return QStringLiteral("\"$R\" stitch -o '%1' '%2'").arg(output, frame_);
  }
  static void expectOneLineFailure(const ShellRun& run, const QString& reason) {
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(reason)) << run.err.toStdString();
  }
  // The folder's names but the frame.
  QStringList leftovers(const QString& folder) const {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral("frame.png"));
    return names;
  }

  QTemporaryDir dir_;
  QString frame_;
};

// A shared folder (sticky, writable by all) where another user planted links named like the
// output. Links are made another user's with lchown, so this needs root.
TEST_F(OutputSafety, AnotherUsersLinkIsNotFollowedButOursIs) {
  if (geteuid() != 0) GTEST_SKIP() << "making a link another user's needs root";
  const QString shared = dir_.filePath(QStringLiteral("shared"));
  ASSERT_TRUE(QDir().mkpath(shared));
  ASSERT_EQ(chmod(QFile::encodeName(shared).constData(), 01777), 0);
  const QString victim = dir_.filePath(QStringLiteral("victim.txt"));
  {
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("precious");
  }
  struct Case {
    const char* name;
    QString linkTarget;
  };
  const Case cases[] = {{"to an existing file", victim},
                        {"dangling, into another folder", dir_.filePath(QStringLiteral("created-for-them.png"))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString link = shared + QStringLiteral("/out.png");
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(c.linkTarget, link));
    ASSERT_EQ(lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
    expectOneLineFailure(shell(stitchTo(link)), QStringLiteral("link owned by another user"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
  }
  QFile file(victim);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "precious");
  EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("created-for-them.png"))));
  EXPECT_EQ(leftovers(shared), QStringList{QStringLiteral("out.png")});

  // A link of the user's own is followed: the file it names gets the image, the link stays.
  const QString own = dir_.filePath(QStringLiteral("own.png"));
  const QString mine = dir_.filePath(QStringLiteral("mine.png"));
  ASSERT_TRUE(QFile::link(mine, own));
  const ShellRun run = shell(stitchTo(own));
  EXPECT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_TRUE(QFileInfo(own).isSymLink());
  EXPECT_FALSE(QImage(mine).isNull());
}

// Outputs that are no place for an image, and writes that fail part way.
TEST_F(OutputSafety, AFailedWriteIsReportedAndLeavesNothing) {
  const QString fifo = dir_.filePath(QStringLiteral("pipe.png"));
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  struct Case {
    const char* name;
    QString script;
    QString reason;
  };
  const Case cases[] = {
      {"a FIFO in place of the file", stitchTo(fifo), QStringLiteral("not a regular file")},
      {"a folder that does not exist", stitchTo(dir_.filePath(QStringLiteral("none/out.png"))),
       QStringLiteral("does not exist")},
      {"past the file size limit",
       QStringLiteral("ulimit -f 16; ") + stitchTo(dir_.filePath(QStringLiteral("big.png"))),
       QStringLiteral("File too large")},
      {"standard output on a full device", stitchTo(QStringLiteral("-")) + QStringLiteral(" >/dev/full"),
       QStringLiteral("No space left on device")},
      {"standard output closed", stitchTo(QStringLiteral("-")) + QStringLiteral(" >&-"),
       QStringLiteral("standard output is closed")},
      {"standard output a pipe closed early",
       QStringLiteral("set -o pipefail; ") + stitchTo(QStringLiteral("-")) + QStringLiteral(" | head -c 10 >/dev/null"),
       QStringLiteral("Broken pipe")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectOneLineFailure(shell(c.script), c.reason);
  }
  EXPECT_EQ(leftovers(dir_.path()), QStringList{QStringLiteral("pipe.png")});
}

// A disk that fills up while the image is written: the first few KB fit, the rest does not. A
// small tmpfs in a mount namespace of the command's own, so this needs root.
TEST_F(OutputSafety, AFullDiskIsReportedForEveryFormat) {
  if (geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty()) {
    GTEST_SKIP() << "mounting a small file system needs root and unshare";
  }
  const QString mount = dir_.filePath(QStringLiteral("small"));
  ASSERT_TRUE(QDir().mkpath(mount));
  for (const char* extension : {"png", "jpg", "pdf"}) {
    SCOPED_TRACE(extension);
    const QString output = mount + QStringLiteral("/out.") + QLatin1String(extension);
    const ShellRun run =
        shell(QStringLiteral("unshare -m --propagation private bash -c \"mount -t tmpfs -o size=256k tmpfs "
                             "'%1' && dd if=/dev/zero of='%1/fill' bs=1k count=252 2>/dev/null; %2; "
                             "s=\\$?; ls -A '%1' >&2; exit \\$s\"")
                  .arg(mount, stitchTo(output)));
    // The listing of the small disk follows the one line: only the filler is left.
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith(
        QStringLiteral("rollagram stitch: cannot write '%1': No space left on device\nfill\n").arg(output)))
        << run.err.toStdString();
    EXPECT_EQ(run.err.count(QLatin1Char('\n')), 2) << run.err.toStdString();
  }
}

// The capture command checks where it will write before it captures anything: nothing is lost
// to a bad path (here it fails before it even looks for a display).
TEST_F(OutputSafety, CaptureChecksTheOutputBeforeCapturing) {
  const QString output = dir_.filePath(QStringLiteral("none/capture.png"));
  const ShellRun run = shell(QStringLiteral("\"$R\" capture --region 0,0,10,10 -o '%1'").arg(output));
  expectOneLineFailure(run, QStringLiteral("cannot write '%1': the folder").arg(output));
}

}  // namespace
}  // namespace rollagram::e2e
