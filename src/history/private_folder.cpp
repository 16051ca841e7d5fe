#include "history/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace rollagram::history {

namespace {

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// mkdir -p with 0700 for every folder it makes.
int makeFolders(const QByteArray& path) {
  for (qsizetype slash = path.indexOf('/', 1); slash != -1; slash = path.indexOf('/', slash + 1)) {
    if (::mkdir(path.left(slash).constData(), 0700) != 0 && errno != EEXIST) return errno;
  }
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

}  // namespace

PrivateFolder PrivateFolder::refused(const QString& path, const QString& reason) {
  PrivateFolder folder;
  folder.path_ = path;
  folder.refusal_ = reason;
  return folder;
}

PrivateFolder PrivateFolder::open(const QString& path) {
  const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const QByteArray native = QFile::encodeName(absolute);
  if (const int error = makeFolders(native)) return refused(absolute, "cannot be created: " + errorText(error));

  struct stat link {};
  if (::lstat(native.constData(), &link) != 0) return refused(absolute, "cannot be read: " + errorText(errno));
  if (S_ISLNK(link.st_mode)) return refused(absolute, QStringLiteral("is a symbolic link"));
  if (!S_ISDIR(link.st_mode)) return refused(absolute, QStringLiteral("is not a folder"));

  const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return refused(absolute, "cannot be opened: " + errorText(errno));
  PrivateFolder folder;
  folder.fd_ = fd;
  folder.path_ = absolute;

  struct stat opened {};
  QString reason;
  if (::fstat(fd, &opened) != 0) {
    reason = "cannot be read: " + errorText(errno);
  } else if (opened.st_dev != link.st_dev || opened.st_ino != link.st_ino) {
    reason = QStringLiteral("was replaced while being checked");
  } else if (opened.st_uid != ::geteuid()) {
    reason = QStringLiteral("belongs to another user");
  } else if (opened.st_mode & (S_IWGRP | S_IWOTH)) {
    reason = QStringLiteral("is writable by other users");
  } else if ((opened.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
    reason = "cannot be made private: " + errorText(errno);
  }
  if (!reason.isEmpty()) return refused(absolute, reason);  // folder's destructor closes fd
  return folder;
}

PrivateFolder::~PrivateFolder() {
  if (fd_ >= 0) ::close(fd_);
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), refusal_(std::move(other.refusal_)) {
  other.fd_ = -1;
}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
    path_ = std::move(other.path_);
    refusal_ = std::move(other.refusal_);
  }
  return *this;
}

bool PrivateFolder::writeFile(const QString& name, const QByteArray& data) const {
  if (fd_ < 0) return false;
  const QByteArray native = QFile::encodeName(name);
  const int file = ::openat(fd_, native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0) return false;
  const char* bytes = data.constData();
  qsizetype left = data.size();
  bool ok = true;
  while (left > 0) {
    const ssize_t written = ::write(file, bytes, size_t(left));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ok = false;
      break;
    }
    bytes += written;
    left -= written;
  }
  if (::close(file) != 0) ok = false;
  if (!ok) ::unlinkat(fd_, native.constData(), 0);
  return ok;
}

QByteArray PrivateFolder::readFile(const QString& name) const {
  if (fd_ < 0) return {};
  const int file = ::openat(fd_, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (file < 0) return {};
  QByteArray data;
  struct stat info {};
  if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode)) {
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(file, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) data.clear();
      if (got <= 0) break;
      data.append(buffer, got);
    }
  }
  ::close(file);
  return data;
}

bool PrivateFolder::removeFile(const QString& name) const {
  return fd_ >= 0 && ::unlinkat(fd_, QFile::encodeName(name).constData(), 0) == 0;
}

QString defaultHistoryFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime).isAbsolute() && QFileInfo(runtime).isDir()) {
    return QDir::cleanPath(runtime) + QStringLiteral("/rollagram_history");
  }
  return QDir::tempPath() + QStringLiteral("/rollagram-") + QString::number(::geteuid()) +
         QStringLiteral("/rollagram_history");
}

PrivateFolder openDefaultHistoryFolder() {
  const QString path = defaultHistoryFolder();
  const QString parent = QFileInfo(path).absolutePath();
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (runtime.isEmpty() || QDir::cleanPath(runtime) != parent) {
    // The per-user folder sits in the shared temporary directory, where anyone could have made it first.
    PrivateFolder base = PrivateFolder::open(parent);
    if (!base.isOpen()) return base;
  }
  return PrivateFolder::open(path);
}

}  // namespace rollagram::history
