#include "capture/debug_log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/log.h"

namespace rollagram::capture {

std::string DebugLogFile::timestamp(const QDateTime& time) {
  return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + " +0000";
}

void DebugLogFile::write(std::string_view message) const {
  std::string line = "[" + timestamp(QDateTime::currentDateTimeUtc()) + "] ";
  line.append(message);
  line.push_back('\n');

  // O_NONBLOCK keeps a FIFO planted at the path from blocking the caller; the regular-file
  // check below then refuses it.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return;
  }
  // Someone else may have made the file first (in /tmp, writable by all) to read or shape what
  // we append: only a file of our own is written to.
  if (status.st_uid != ::geteuid()) {
    ::close(fd);
    core::Log::system(core::format("[rollagram] debug log %s not written: it belongs to another user", path_.c_str()));
    return;
  }
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      break;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  ::close(fd);
}

}  // namespace rollagram::capture
