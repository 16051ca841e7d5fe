#include "core/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace rollagram::core {

namespace {

// The process's umask without changing it (umask() would, for every thread).
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The system's reason for a failed write when errno holds one that writes give; other values may
// be left over from unrelated calls.
QString writeErrorText(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
    case EROFS:
    case EPIPE:
    case EACCES:
    case EPERM:
      return systemText(error);
    default:
      return QStringLiteral("the write failed");
  }
}

}  // namespace

QString outputPathProblem(const QString& path) {
  if (path.isEmpty()) return QStringLiteral("no file name");
  const QByteArray name = QFile::encodeName(path);
  struct stat link {};
  if (lstat(name.constData(), &link) == 0) {
    if (S_ISLNK(link.st_mode) && link.st_uid != geteuid()) {
      return QStringLiteral("it is a link owned by another user, which is not followed");
    }
    struct stat target {};
    if (stat(name.constData(), &target) == 0 && !S_ISREG(target.st_mode)) {
      return QStringLiteral("it is not a regular file");
    }
  } else if (errno != ENOENT) {
    return systemText(errno);
  }
  QString resolved = path;
  if (S_ISLNK(link.st_mode)) resolved = QFileInfo(path).symLinkTarget();
  const QString folder = QFileInfo(resolved).absolutePath();
  const QByteArray folderName = QFile::encodeName(folder);
  struct stat dir {};
  if (stat(folderName.constData(), &dir) != 0) {
    return QStringLiteral("the folder '%1' does not exist").arg(folder);
  }
  if (!S_ISDIR(dir.st_mode)) return QStringLiteral("'%1' is not a folder").arg(folder);
  if (access(folderName.constData(), W_OK | X_OK) != 0) {
    return QStringLiteral("cannot write in '%1': %2").arg(folder, systemText(errno));
  }
  return {};
}

// Hands every byte to the file or fails with the reason kept in errno.
class SafeFileWriter::CompleteWrites : public QIODevice {
 public:
  explicit CompleteWrites(QFile& file) : file_(file) { QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
  bool isSequential() const override { return true; }
  int failure() const { return failure_; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 length) override {
    if (failure_ != 0) return -1;
    qint64 done = 0;
    while (done < length) {
      errno = 0;
      const qint64 written = file_.write(data + done, length - done);
      if (written <= 0) {
        failure_ = errno != 0 ? errno : EIO;
        setErrorString(writeErrorText(failure_));
        return -1;
      }
      done += written;
    }
    return length;
  }

 private:
  QFile& file_;
  int failure_ = 0;
};

SafeFileWriter::SafeFileWriter() = default;

SafeFileWriter::~SafeFileWriter() { cancel(); }

bool SafeFileWriter::open(const QString& path, QString& error) {
  cancel();
  error = outputPathProblem(path);
  if (!error.isEmpty()) return false;
  QFileInfo info(path);
  target_ = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
  QByteArray pattern = QFile::encodeName(QFileInfo(target_).absolutePath() + QStringLiteral("/.") +
                                         QFileInfo(target_).fileName() + QStringLiteral(".XXXXXX"));
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    error =
        QStringLiteral("cannot create a file in '%1': %2").arg(QFileInfo(target_).absolutePath(), systemText(errno));
    target_.clear();
    return false;
  }
  temporary_ = QFile::decodeName(pattern);
  // The mode a new file would get, or the mode of the file it replaces.
  struct stat existing {};
  const mode_t mode = stat(QFile::encodeName(target_).constData(), &existing) == 0 ? (existing.st_mode & 07777)
                                                                                   : (0666 & ~currentUmask());
  fchmod(fd, mode);
  fd_ = fd;
  if (!file_.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
    error = file_.errorString();
    cancel();
    return false;
  }
  writes_ = std::make_unique<CompleteWrites>(file_);
  return true;
}

QIODevice& SafeFileWriter::device() { return *writes_; }

QString SafeFileWriter::writeFailure() const {
  return writes_ && writes_->failure() != 0 ? writeErrorText(writes_->failure()) : QString();
}

bool SafeFileWriter::commit(QString& error) {
  if (!writes_ || temporary_.isEmpty()) {
    error = QStringLiteral("nothing is being written");
    return false;
  }
  if (writes_->failure() != 0) {
    error = writeErrorText(writes_->failure());
    cancel();
    return false;
  }
  errno = 0;
  const bool flushed = file_.flush();
  int reason = errno;
  file_.close();
  // close() is where some file systems (NFS, quotas) report what the writes could not.
  const bool closed = ::close(fd_) == 0;
  if (!closed && reason == 0) reason = errno;
  fd_ = -1;
  if (!flushed || !closed) {
    error = writeErrorText(reason);
    cancel();
    return false;
  }
  // rename() replaces the name itself: a link put there meanwhile is replaced, never followed.
  if (std::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(target_).constData()) != 0) {
    error = QStringLiteral("cannot replace '%1': %2").arg(target_, systemText(errno));
    cancel();
    return false;
  }
  temporary_.clear();
  writes_.reset();
  return true;
}

void SafeFileWriter::cancel() {
  writes_.reset();
  if (file_.isOpen()) file_.close();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.isEmpty()) ::unlink(QFile::encodeName(temporary_).constData());
  temporary_.clear();
}

bool writeFileSafely(const QString& path, const QByteArray& data, QString& error) {
  SafeFileWriter file;
  if (!file.open(path, error)) return false;
  if (file.device().write(data) != data.size()) {
    error = file.writeFailure();
    if (error.isEmpty()) error = QStringLiteral("the file was not written whole");
    file.cancel();
    return false;
  }
  return file.commit(error);
}

}  // namespace rollagram::core
